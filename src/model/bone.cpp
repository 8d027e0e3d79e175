/*
 * Records a child bone in its parent's object, keyed by name.
 */
#include "bone.h"

namespace qen {

void Bone::addChild(const tulve::OID& name, const Bone* child) const { getID().Set(name, child->getID()); }

} // namespace qen
