// A joint of a skeleton. Its object holds one attribute per child bone (the child's name as
// key, the child's bone object as value), so the hierarchy is walked through the database.
#pragma once

#include <cstdint>

#include "src/core/index.h"
#include "src/world/matrix.h"
#include "src/world/resource.h"

namespace qen {

class Bone : public Resource {
public:
    using Resource::Resource;

    static tulve::OID location() { return ix::resources; }

    void addChild(const tulve::OID& name, const Bone* child) const;

    // The joint's index in its file; indexes the bone matrices of a posed instance.
    int32_t m_index = 0;
    // Inverse of the absolute bind-pose transform.
    Matrix m_inverse;
    // Bind-pose transform relative to the parent.
    Matrix m_local;
};

} // namespace qen
