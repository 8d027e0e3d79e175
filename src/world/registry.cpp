/*
 * Database helpers that instances, resources and scenes share: key listing, reads batched into one
 * leased transaction, vector reads and writes, and script loading.
 */
#include "registry.h"

#include <string>

#include "objectdb/parser.h"
#include "objectdb/ttx.h"
#include "src/core/db.h"
#include "src/core/index.h"

using tulve::OID;

namespace qen {

std::vector<OID> attributeKeys(const OID& object) {
    std::vector<OID> keys;
    for (OID key = object.First(); key != tulve::Null; key = object.Next()) {
        if (key != tulve::Parent) keys.push_back(key);
    }
    return keys;
}

void readAttributes(const OID& object, std::initializer_list<OID> keys, OID* values) {
    // With too many keys, or no transaction free, it returns without writing values, so the
    // caller's array keeps whatever it held.
    if (static_cast<int>(keys.size()) > tulve::ttx::SLOTS) return;
    tulve::ttx::Lease t;
    if (!t) return;
    t->Begin(object);
    int slot = 0;
    // Each key reads into the slot of its position, so values[i] answers the i-th key.
    for (const OID& key : keys) t->Get(key, slot++);
    t->EndBuilding();
    t.Execute();
    for (slot = 0; slot < static_cast<int>(keys.size()); ++slot) values[slot] = t->value(slot);
}

Vector3D readVector(const OID& object, const OID& kx, const OID& ky, const OID& kz) {
    OID v[3];
    readAttributes(object, {kx, ky, kz}, v);
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

void writeVector(const OID& object, const OID& kx, const OID& ky, const OID& kz, const Vector3D& v) {
    // Three separate sets rather than one transaction, so a handler may see x change before y and
    // z.
    object.Set(kx, OID(v.x));
    object.Set(ky, OID(v.y));
    object.Set(kz, OID(v.z));
}

void loadScript(const OID& object, const char* file) { DB::runScript(file, object); }

} // namespace qen
