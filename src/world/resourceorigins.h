// Where each resource was named. A resource reads its file at first use, frames after the script
// that named it ran, so the file and line of that statement are noted as it runs: a file that then
// fails to load is reported against the line that named it.
#pragma once

#include <string>
#include <map>
#include <vector>

#include "objectdb/object.h"
#include "objectdb/oid.h"

namespace qen {

class ResourceOrigins : public tulve::Triggerable {
public:
    struct Origin {
        std::string file; // empty when no script statement named the resource
        int line = 0;
    };

    // Watches QEN's places of resources read from files, and what is entered in them from now on.
    static void initialise();
    static void finalise();
    // The statement that last entered object in a place or set one of its attributes.
    static Origin of(const tulve::OID& object);
    // Reports an error about the resource object on the message stream and standard error,
    // naming the statement running now, or else the one that named the resource, if known.
    static void error(const tulve::OID& object, const std::string& text);

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;

private:
    // Watches a place (a set of name, resource pairs) and every resource entered in it.
    void watchPlace(const tulve::OID& place);
    void watchEntry(const tulve::OID& entry);
    void watch(const tulve::OID& object);
    bool isPlaceKey(const tulve::OID& key) const;
    static void note(const tulve::OID& object);
    static void noteUnnamed(const tulve::OID& value);

    static ResourceOrigins* s_watcher;
    std::vector<tulve::OID> m_watched; // objects given this handler, to take it back
    std::map<tulve::OID, Origin> m_origins;
};

} // namespace qen
