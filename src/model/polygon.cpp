#include "polygon.h"

#include <cmath>

namespace qen {

namespace {

// Twice the signed area of the triangle a, b, c: positive when it turns anticlockwise.
float turn(const Vector2D& a, const Vector2D& b, const Vector2D& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool same(const Vector2D& a, const Vector2D& b) { return a.x == b.x && a.y == b.y; }

} // namespace

void PolygonCutter::cut(const std::vector<Vector3D>& corners, std::vector<int>& triangles) {
    const int n = static_cast<int>(corners.size());
    if (n < 3) return;
    if (n == 3 || flatten(corners)) {
        for (int k = 2; k < n; ++k) triangles.insert(triangles.end(), {0, k - 1, k});
        return;
    }
    clipEars(triangles);
}

// The plane is the one across the largest component of the outline's normal (Newell's sum).
bool PolygonCutter::flatten(const std::vector<Vector3D>& corners) {
    Vector3D normal(0, 0, 0);
    const size_t n = corners.size();
    for (size_t i = 0; i < n; ++i) {
        const Vector3D& a = corners[i];
        const Vector3D& b = corners[(i + 1) % n];
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
    }
    const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    m_flat.clear();
    for (const Vector3D& c : corners) {
        if (az >= ax && az >= ay) m_flat.emplace_back(c.x, c.y);
        else if (ax >= ay) m_flat.emplace_back(c.y, c.z);
        else m_flat.emplace_back(c.z, c.x);
    }
    float area = 0;
    for (size_t i = 0; i < n; ++i) area += turn(Vector2D(), m_flat[i], m_flat[(i + 1) % n]);
    m_turn = area >= 0 ? 1 : -1;
    for (size_t i = 0; i < n; ++i) {
        if (m_turn * turn(m_flat[(i + n - 1) % n], m_flat[i], m_flat[(i + 1) % n]) < 0) return false;
    }
    return true;
}

// Cuts off one ear at a time: a corner that turns the outline's way and whose triangle holds
// no other corner. An outline that has no ear left (it crosses itself) loses a corner anyway,
// so that cutting always ends.
void PolygonCutter::clipEars(std::vector<int>& triangles) {
    m_left.clear();
    for (int i = 0; i < static_cast<int>(m_flat.size()); ++i) m_left.push_back(i);
    size_t at = 0;
    size_t tried = 0;
    while (m_left.size() > 3) {
        at %= m_left.size();
        const bool ear = isEar(at);
        if (!ear && ++tried < m_left.size()) {
            ++at;
            continue;
        }
        const size_t size = m_left.size();
        const int before = m_left[(at + size - 1) % size], here = m_left[at], after = m_left[(at + 1) % size];
        // A corner where the outline runs straight on cuts off nothing.
        if (turn(m_flat[before], m_flat[here], m_flat[after]) != 0) triangles.insert(triangles.end(), {before, here, after});
        m_left.erase(m_left.begin() + static_cast<std::ptrdiff_t>(at));
        tried = 0;
        if (at > 0) --at;
    }
    if (turn(m_flat[m_left[0]], m_flat[m_left[1]], m_flat[m_left[2]]) != 0) {
        triangles.insert(triangles.end(), {m_left[0], m_left[1], m_left[2]});
    }
}

bool PolygonCutter::isEar(size_t at) const {
    const size_t size = m_left.size();
    const Vector2D& a = m_flat[m_left[(at + size - 1) % size]];
    const Vector2D& b = m_flat[m_left[at]];
    const Vector2D& c = m_flat[m_left[(at + 1) % size]];
    if (m_turn * turn(a, b, c) <= 0) return false;
    for (size_t k = 0; k + 3 <= size; ++k) {
        const Vector2D& p = m_flat[m_left[(at + 2 + k) % size]];
        // Corners met twice, where a ring's outline crosses to its hole and back, touch the ear.
        if (same(p, a) || same(p, b) || same(p, c)) continue;
        if (m_turn * turn(a, b, p) > 0 && m_turn * turn(b, c, p) > 0 && m_turn * turn(c, a, p) > 0) return false;
    }
    return true;
}

} // namespace qen
