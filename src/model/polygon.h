// Turning one polygon face into triangles. A convex polygon becomes a fan around its first
// corner; any other is cut by ear clipping in the plane it lies in, so a concave outline keeps
// its notches and a ring given as one outline (out round the rim, across, back round the hole)
// keeps its hole.
#pragma once

#include <cstddef>
#include <vector>

#include "src/world/vector2d.h"
#include "src/world/vector3d.h"

namespace qen {

class PolygonCutter {
public:
    // Appends to triangles the corner numbers (0 .. corners.size() - 1) of each triangle, three
    // a triangle, wound as the polygon is. A polygon of fewer than three corners gives none.
    void cut(const std::vector<Vector3D>& corners, std::vector<int>& triangles);

private:
    // The corners on the plane the polygon mostly faces; true when they turn one way only.
    bool flatten(const std::vector<Vector3D>& corners);
    void clipEars(std::vector<int>& triangles);
    bool isEar(std::size_t at) const;

    // Kept between faces so that cutting does not allocate for every one.
    std::vector<Vector2D> m_flat;
    std::vector<int> m_left; // the corners not yet cut off, in order round the outline
    float m_turn = 1;        // 1 when the flattened outline runs anticlockwise, -1 when clockwise
};

} // namespace qen
