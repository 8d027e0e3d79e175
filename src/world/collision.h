// One hit of a scene collision query; callers supply arrays of these.
#pragma once

#include "vector3d.h"

namespace qen {

class Instance;

struct Collision {
    Instance* other = nullptr; // the instance hit; not owned
    // Reserved for contact data; the query leaves both as constructed.
    Vector3D point;
    Vector3D normal;
};

} // namespace qen
