/*
 * Gives space vectors a length, a unit direction, a four-component interpolation and an offset
 * placed in a quaternion's frame. normalise's divided result and translate's sum are built through
 * the three-component forms, so their w comes back as 1.
 */
#include "vector3d.h"

#include <cmath>

#include "matrix.h"
#include "quaternion.h"

namespace qen {

float Vector3D::length() const { return std::sqrt(x * x + y * y + z * z); }

Vector3D Vector3D::normalise() const {
    const float len = length();
    if (len == 0) return *this;
    return {x / len, y / len, z / len};
}

Vector3D Vector3D::lerp(const Vector3D& a, const Vector3D& b, float t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w)};
}

Vector3D Vector3D::translate(const Quaternion& q, const Vector3D& v) const {
    Matrix m;
    q.conjugate().createMatrix(m);
    return *this + m * v;
}

} // namespace qen
