/*
 * Moves a Colour between the database and four floats: reading goes through readAttributes, and
 * writing goes through one transaction built on the colour object.
 */
#include "colours.h"

#include "objectdb/ttx.h"
#include "registry.h"
#include "src/core/db.h"
#include "src/core/index.h"

using tulve::OID;

namespace qen {

Colour readColour(const OID& object) {
    OID c[4];
    readAttributes(object, {ix::r, ix::g, ix::b, ix::a}, c);
    return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), static_cast<float>(c[3])};
}

void writeColour(const OID& parent, const OID& key, const Colour& c) {
    const OID object = DB::child(parent, key);
    tulve::ttx::Lease t;
    // With an empty lease nothing is written, though the child object has already been made.
    if (!t) return;
    const float values[4] = {c.r, c.g, c.b, c.a};
    const OID keys[4] = {ix::r, ix::g, ix::b, ix::a};
    t->Begin(object);
    for (int i = 0; i < 4; ++i) {
        // Each component is loaded into slot i and then set from that slot under its key.
        t->Append(tulve::LOAD, static_cast<uint8_t>(i), tulve::ttx::OPERAND, OID(values[i]));
        t->Append(tulve::SET, tulve::ttx::OPERAND, static_cast<uint8_t>(i), keys[i]);
    }
    t->EndBuilding();
    t.Execute();
}

} // namespace qen
