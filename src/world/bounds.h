// An axis-aligned box, empty until something is added to it.
#pragma once

#include <algorithm>
#include <cmath>

#include "vector3d.h"

namespace qen {

struct Bounds {
    Vector3D min{INFINITY, INFINITY, INFINITY};
    Vector3D max{-INFINITY, -INFINITY, -INFINITY};

    void add(const Vector3D& lo, const Vector3D& hi) {
        min = Vector3D(std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z));
        max = Vector3D(std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z));
    }
    void add(const Bounds& b) { add(b.min, b.max); }
    // Inclusive on every side; never for an empty box.
    bool meets(const Bounds& b) const {
        return min.x <= b.max.x && max.x >= b.min.x && min.y <= b.max.y && max.y >= b.min.y && min.z <= b.max.z &&
               max.z >= b.min.z;
    }
};

} // namespace qen
