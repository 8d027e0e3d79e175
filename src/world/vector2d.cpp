/*
 * Gives plane vectors a length and a unit direction, and narrows a space vector to its x and y.
 */
#include "vector2d.h"

#include <cmath>

#include "vector3d.h"

namespace qen {

Vector2D::Vector2D(const Vector3D& v) : x(v.x), y(v.y) {}

float Vector2D::length() const { return std::sqrt(x * x + y * y); }

Vector2D Vector2D::normalise() const {
    const float len = length();
    if (len == 0) return *this;
    return {x / len, y / len};
}

} // namespace qen
