// A point or direction in space, with a homogeneous w, laid out for 4-wide SIMD.
#pragma once

#include "vector2d.h"

namespace qen {

class Quaternion;

class alignas(16) Vector3D {
public:
    float x = 0, y = 0, z = 0, w = 1;

    Vector3D() = default;
    Vector3D(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}
    Vector3D(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) {}
    explicit Vector3D(const Vector2D& v) : x(v.x), y(v.y) {}

    // Over x, y and z; w takes no part.
    float dot(const Vector3D& v) const { return x * v.x + y * v.y + z * v.z; }
    static float dotProduct(const Vector3D& a, const Vector3D& b) { return a.dot(b); }
    float length() const;
    // (x, y, z) / length with w = 1; an unchanged copy, w included, when the length is exactly 0.
    Vector3D normalise() const;
    // On all four components, w included.
    static Vector3D lerp(const Vector3D& a, const Vector3D& b, float t);
    // This plus v turned by the rotation of q's conjugate: places an offset given in q's frame.
    Vector3D translate(const Quaternion& q, const Vector3D& v) const;

    // Arithmetic results are points: w = 1.
    Vector3D operator+(const Vector3D& v) const { return {x + v.x, y + v.y, z + v.z}; }
    Vector3D operator-(const Vector3D& v) const { return {x - v.x, y - v.y, z - v.z}; }
    Vector3D operator*(float s) const { return {x * s, y * s, z * s}; }
    // Leaves w as it was.
    Vector3D& operator+=(const Vector3D& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
};

} // namespace qen
