/*
 * Keeps the registry of resource engine objects in s_map. It finds named resources under
 * QEN.<location>, falling back to default, and creates database objects for new resources, either
 * unlisted, entered in a place, or entered under a given parent.
 */
#include "resource.h"

#include "src/core/db.h"
#include "src/core/log.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

OID Resource::s_map;

// Must run before any look-up, since every other method here works on s_map.
void Resource::initialise() { s_map = OID::Create(); }

void Resource::destroyAll() { Registry<Resource>::destroyAll(s_map); }

void Resource::releaseAll() {
    // forEach walks a copy of the registry's keys taken first, so a resource's call may change the
    // registry.
    Registry<Resource>::forEach(s_map, [](Resource& r) { r.releaseGL(); });
}

void Resource::restoreAll() {
    Registry<Resource>::forEach(s_map, [](Resource& r) { r.restoreGL(); });
}

OID Resource::place(const OID& location) { return QEN.Get(location); }

Resource* Resource::getIn(const OID& location, const OID& name, Maker make) {
    const OID id = place(location).Get(name);
    // The engine object is made and entered on first use of id; later calls return that same
    // object.
    if (id != tulve::Null) return Registry<Resource>::findOrMake(s_map, id, make);
    // Ends the fallback: when default is missing too the result is null. For an absent name the
    // chain is name, then default, then null.
    if (name == ix::default_) return nullptr;
    return getIn(location, ix::default_, make);
}

OID Resource::createObject() {
    const OID object = OID::Create();
    cout << DBG << "Creating resource : " << object << "\n";
    return object;
}

OID Resource::createNamed(const OID& location, const OID& name) {
    cout << DBG << "Creating resource : '" << name << "'\n";
    const OID object = OID::Create();
    // The resource is entered in the place under QEN, so later look-ups by name find it.
    DB::child(QEN, location).Set(name, object);
    return object;
}

OID Resource::createIn(const OID& parent, const OID& name) {
    cout << DBG << "Creating resource (non def) : '" << name << "'\n";
    const OID object = OID::Create();
    parent.Set(name, object);
    return object;
}

} // namespace qen
