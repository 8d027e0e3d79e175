// Something loaded and shared: textures, meshes, sounds and the like. The database
// object is its identity; the engine object is a cache found again through s_map.
#pragma once

#include "objectdb/oid.h"
#include "registry.h"

namespace qen {

class Resource {
public:
    explicit Resource(const tulve::OID& object) : m_id(object) {}
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
    virtual ~Resource() = default;

    const tulve::OID& getID() const { return m_id; }

    // The GL context is about to go: the resource lets its GL objects go and keeps in memory
    // what makes them again, so that nothing is read from its files a second time.
    virtual void releaseGL() {}
    // A new GL context is current: GL objects that nothing makes on first use are made again.
    virtual void restoreGL() {}

    static tulve::OID s_map;
    static void initialise();
    static void finalise() { destroyAll(); }
    // Deletes every engine object and leaves its entry Null, so the next use builds it afresh.
    static void destroyAll();
    // releaseGL, or restoreGL, of every engine object.
    static void releaseAll();
    static void restoreAll();

    // QEN.<place of T>.<name>.
    template <typename T>
    static tulve::OID lookup(const tulve::OID& name) {
        return place(T::location()).Get(name);
    }
    // <parent>.<name>.
    template <typename T>
    static tulve::OID lookup(const tulve::OID& parent, const tulve::OID& name) {
        return parent.Get(name);
    }
    // An undefined name falls back, silently, to default of T's place.
    template <typename T>
    static T* get(const tulve::OID& name) {
        return Registry<Resource>::as<T>(getIn(T::location(), name, &make<T>));
    }
    template <typename T>
    static T* get(const tulve::OID& parent, const tulve::OID& name) {
        return convert<T>(parent.Get(name));
    }
    template <typename T>
    static T* convert(const tulve::OID& object) {
        if (object == tulve::Null) return get<T>(ix::default_);
        return Registry<Resource>::as<T>(Registry<Resource>::findOrMake(s_map, object, &make<T>));
    }
    // On a new object that no place lists.
    template <typename T>
    static T* create() {
        return convert<T>(createObject());
    }
    // On a new object entered as QEN.<place of T>.<name>.
    template <typename T>
    static T* create(const tulve::OID& name) {
        return convert<T>(createNamed(T::location(), name));
    }
    // On a new object entered as <parent>.<name>.
    template <typename T>
    static T* create(const tulve::OID& parent, const tulve::OID& name) {
        return convert<T>(createIn(parent, name));
    }

private:
    using Maker = Registry<Resource>::Maker;

    template <typename T>
    static Resource* make(const tulve::OID& object) {
        return new T(object);
    }
    static tulve::OID place(const tulve::OID& location);
    static Resource* getIn(const tulve::OID& location, const tulve::OID& name, Maker make);
    static tulve::OID createObject();
    static tulve::OID createNamed(const tulve::OID& location, const tulve::OID& name);
    static tulve::OID createIn(const tulve::OID& parent, const tulve::OID& name);

    const tulve::OID m_id;
};

} // namespace qen
