// Colours kept in the database as objects with r, g, b and a attributes.
#pragma once

#include "colour.h"
#include "objectdb/oid.h"

namespace qen {

// The four components read in one transaction; absent ones (or a Null object) read as 0.
Colour readColour(const tulve::OID& object);
// Sets attribute key of parent to a colour object (made when Null) holding c as floats,
// r, g, b and a in that order, in one transaction.
void writeColour(const tulve::OID& parent, const tulve::OID& key, const Colour& c);

} // namespace qen
