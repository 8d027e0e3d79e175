// Engine objects bound to database objects. A registry is a database object whose
// keys are the bound objects and whose values are pointer identifiers of their
// engine objects; the engine objects belong to the registry. Also the few database
// helpers that instances, resources and scenes share. Every look-up falls back to the
// object named ix::default_.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "objectdb/oid.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/world/vector3d.h"

namespace qen {

// The keys of an object in its iteration order, Parent left out. Taken whole
// first, so that the caller may change the database while walking them.
std::vector<tulve::OID> attributeKeys(const tulve::OID& object);
// Reads several attributes of one object in a single transaction.
void readAttributes(const tulve::OID& object, std::initializer_list<tulve::OID> keys, tulve::OID* values);
// Three number attributes of one object read as a vector (one transaction), or written from one.
Vector3D readVector(const tulve::OID& object, const tulve::OID& kx, const tulve::OID& ky, const tulve::OID& kz);
void writeVector(const tulve::OID& object, const tulve::OID& kx, const tulve::OID& ky, const tulve::OID& kz,
                 const Vector3D& v);
// Runs a script file whose statements apply to object: "%using object;" and then
// the file. A file that cannot be opened runs as empty text.
void loadScript(const tulve::OID& object, const char* file);

template <typename Base>
struct Registry {
    using Maker = Base* (*)(const tulve::OID&);

    static Base* find(const tulve::OID& map, const tulve::OID& id) {
        return static_cast<Base*>(map.Get(id).toPointer());
    }

    // The engine object of id, made and entered on first use, and only once. A look-up runs
    // the database work queued before it, which may make objects of this registry and answers
    // from before that work: it is asked again until nothing was entered meanwhile. While id's
    // constructor runs, anything it sets off that asks for id gets none; the first asker gets
    // the object whole.
    static Base* findOrMake(const tulve::OID& map, const tulve::OID& id, Maker make) {
        for (;;) {
            const unsigned entered = s_entered;
            if (Base* known = find(map, id)) return known;
            if (entered == s_entered) break;
        }
        if (std::find(s_building.begin(), s_building.end(), id) != s_building.end()) return nullptr;
        s_building.push_back(id);
        Base* made = make(id);
        s_building.pop_back();
        map.Set(id, tulve::OID(static_cast<void*>(made)));
        ++s_entered;
        return made;
    }

    // Calls what with every engine object.
    template <typename What>
    static void forEach(const tulve::OID& map, What what) {
        for (const tulve::OID& id : attributeKeys(map)) {
            if (Base* object = find(map, id)) what(*object);
        }
    }

    // Deletes every engine object and leaves its entry Null.
    static void destroyAll(const tulve::OID& map) {
        for (const tulve::OID& id : attributeKeys(map)) {
            Base* object = find(map, id);
            if (!object) continue;
            map.Set(id, tulve::Null);
            delete object;
        }
    }

    // object as the kind T; an object that was built as another kind gives none.
    template <typename T>
    static T* as(Base* object) {
        T* kind = dynamic_cast<T*>(object);
        if (object && !kind) cout << WARN << object->getID() << " was built as another kind\n";
        return kind;
    }

private:
    // Objects entered so far, and the ids whose constructors are running, innermost last.
    static inline unsigned s_entered = 0;
    static inline std::vector<tulve::OID> s_building;
};

} // namespace qen
