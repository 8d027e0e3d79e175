// A point or direction in the plane.
#pragma once

namespace qen {

class Vector3D;

class Vector2D {
public:
    float x = 0, y = 0;

    Vector2D() = default;
    Vector2D(float vx, float vy) : x(vx), y(vy) {}
    // Takes x and y; z and w are dropped.
    explicit Vector2D(const Vector3D& v);

    float dot(const Vector2D& v) const { return x * v.x + y * v.y; }
    static float dotProduct(const Vector2D& a, const Vector2D& b) { return a.dot(b); }
    float length() const;
    // A copy divided by the length; an unchanged copy when the length is exactly 0.
    Vector2D normalise() const;
    static Vector2D lerp(const Vector2D& a, const Vector2D& b, float t) { return a + (b - a) * t; }

    Vector2D operator+(const Vector2D& v) const { return {x + v.x, y + v.y}; }
    Vector2D operator-(const Vector2D& v) const { return {x - v.x, y - v.y}; }
    Vector2D operator*(float s) const { return {x * s, y * s}; }
};

} // namespace qen
