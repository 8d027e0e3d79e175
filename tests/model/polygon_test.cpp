// Polygon faces cut into triangles: convex ones as fans, concave ones and rings by ear clipping,
// every triangle wound as the polygon, covering its area once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "src/model/polygon.h"

using qen::PolygonCutter;
using qen::Vector3D;

namespace {

// Holds one cut: the indices in threes as the cutter wrote them, with the total area and the
// winding check that cut() works out from them.
struct Cut {
    std::vector<int> triangles;
    double area = 0;       // of every triangle, taken unsigned
    bool sameWay = true;   // every triangle turns as the polygon does (anticlockwise seen from +z)
};

// Runs the cutter, then takes z = (b − a) × (d − a) in x and y for each full triple, which is
// twice the signed area. Half its absolute value is added to area. Any z ≤ 0 (a clockwise or flat
// triangle) clears sameWay. For example (0,0),(1,0),(0,1) gives z = 1, area 0.5, and sameWay stays
// true. Only x and y are read, so this is only meaningful for faces in a z plane.
Cut cut(const std::vector<Vector3D>& corners) {
    PolygonCutter cutter;
    Cut c;
    cutter.cut(corners, c.triangles);
    // k + 2 < size leaves out a trailing partial triple instead of reading past the indices.
    for (size_t k = 0; k + 2 < c.triangles.size(); k += 3) {
        const Vector3D& a = corners[c.triangles[k]];
        const Vector3D& b = corners[c.triangles[k + 1]];
        const Vector3D& d = corners[c.triangles[k + 2]];
        const double z = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
        c.area += std::fabs(z) / 2;
        c.sameWay = c.sameWay && z > 0;
    }
    return c;
}

// Whether a point lies inside one of the triangles.
bool covers(const std::vector<Vector3D>& corners, const std::vector<int>& triangles, float x, float y) {
    // A point counts only when it lies strictly left of all three edges, so this expects
    // anticlockwise triangles, and points on an edge are not covered.
    for (size_t k = 0; k + 2 < triangles.size(); k += 3) {
        const Vector3D* p[3] = {&corners[triangles[k]], &corners[triangles[k + 1]], &corners[triangles[k + 2]]};
        int positive = 0;
        for (int i = 0; i < 3; ++i) {
            const Vector3D& a = *p[i];
            const Vector3D& b = *p[(i + 1) % 3];
            // The comparison gives 0 or 1, which counts the edges the point is left of.
            positive += (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) > 0;
        }
        if (positive == 3) return true;
    }
    return false;
}

// Lifts x y pairs into the z = 0 plane, where cut() and covers() measure.
std::vector<Vector3D> flat(const std::vector<std::pair<float, float>>& points) {
    std::vector<Vector3D> out;
    for (const auto& [x, y] : points) out.emplace_back(x, y, 0);
    return out;
}

TEST(PolygonTest, EveryFaceIsCoveredOnceAndWoundAsItIs) {
    // The C is a 3 by 3 square less a 2 by 1 notch (9 − 2 = 7), with 8 corners and so 8 − 2 = 6
    // triangles. The arrow by the shoelace sum is (0 − 4 + 16 + 0) / 2 = 6. The ring is 16 − 4 =
    // 12.
    const struct {
        const char* name;
        std::vector<Vector3D> corners;
        double area;
        size_t triangles; // 0: as many as it takes
    } cases[] = {
        {"a triangle", flat({{0, 0}, {1, 0}, {0, 1}}), 0.5, 1},
        {"a square", flat({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), 4, 2},
        {"a C whose first corner sees only part of it", flat({{3, 3}, {0, 3}, {0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 2}, {3, 2}}), 7, 6},
        {"an arrow", flat({{0, 0}, {2, 1}, {4, 0}, {2, 4}}), 6, 2},
        {"a ring as one outline: rim, across, hole backwards, back across",
         flat({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}}), 12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Cut got = cut(c.corners);
        // A count of 0 skips this check. The ring's repeated corners and crossing edges leave its
        // triangle count to the cutter.
        if (c.triangles) {
            EXPECT_EQ(got.triangles.size(), 3 * c.triangles);
        }
        EXPECT_NEAR(got.area, c.area, 1e-4) << "no triangle covers what another does, nor anything outside";
        EXPECT_TRUE(got.sameWay);
    }
}

// Points in the band and in the hole show whether ear clipping bridged the hole without filling
// it.
TEST(PolygonTest, ARingKeepsItsHole) {
    // A ring of 32 corners round the rim and 32 round the hole, as modelling programs write one.
    std::vector<Vector3D> ring;
    const int n = 32;
    for (int i = 0; i <= n; ++i) {
        // i % n makes i = n land back on angle 0, so the rim at radius 2 closes on its first
        // corner. The hole then starts there at radius 1, next to where the rim closed.
        const float a = 2 * 3.14159265f * static_cast<float>(i % n) / n;
        ring.emplace_back(std::cos(a) * 2, std::sin(a) * 2, 0);
    }
    // The hole is walked downward from i = n, so it turns clockwise, against the rim.
    for (int i = n; i >= 0; --i) {
        const float a = 2 * 3.14159265f * static_cast<float>(i % n) / n;
        ring.emplace_back(std::cos(a), std::sin(a), 0);
    }
    const Cut got = cut(ring);
    // (0,0) and (0.5, 0.3), about 0.58 from the centre, lie inside the hole. (1.5, 0.1) and (−0.2,
    // −1.5), each about 1.5 out, lie in the band.
    EXPECT_FALSE(covers(ring, got.triangles, 0, 0)) << "the hole stays open";
    EXPECT_FALSE(covers(ring, got.triangles, 0.5f, 0.3f));
    EXPECT_TRUE(covers(ring, got.triangles, 1.5f, 0.1f)) << "the band is covered";
    EXPECT_TRUE(covers(ring, got.triangles, -0.2f, -1.5f));
    // A regular n-gon with corner radius r has area n/2 · r² · sin(2π/n). The rim gives r² = 4 and
    // the hole r² = 1, hence the 4 − 1. For n = 32 this is 16 · 0.1951 · 3 ≈ 9.36.
    const double band = n / 2.0 * std::sin(2 * 3.14159265 / n) * (4 - 1); // the two polygons' areas
    EXPECT_NEAR(got.area, band, 1e-3);
}

// The C is set at y = 5 with its second coordinate in z, so an x y projection would be a line. The
// cutter has to choose the x z plane itself.
TEST(PolygonTest, AFaceStandingInAnotherPlaneIsCutInThatPlane) {
    // The C of the table, standing in the x z plane.
    std::vector<Vector3D> c;
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{3, 3}, {0, 3}, {0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 2}, {3, 2}}) {
        c.emplace_back(x, 5, y);
    }
    PolygonCutter cutter;
    std::vector<int> triangles;
    cutter.cut(c, triangles);
    // 8 corners give 6 triangles, which is 18 indices.
    ASSERT_EQ(triangles.size(), 18u);
    double area = 0;
    for (size_t k = 0; k < triangles.size(); k += 3) {
        const Vector3D& a = c[triangles[k]];
        const Vector3D& b = c[triangles[k + 1]];
        const Vector3D& d = c[triangles[k + 2]];
        // The area is taken from the x and z components, because cut() would read a zero area
        // here.
        area += std::fabs((b.x - a.x) * (d.z - a.z) - (b.z - a.z) * (d.x - a.x)) / 2;
    }
    EXPECT_NEAR(area, 7, 1e-4);
}

TEST(PolygonTest, FewerThanThreeCornersGiveNothing) {
    PolygonCutter cutter;
    std::vector<int> triangles;
    // Two corners cannot make a triangle, so the cutter must leave the output empty.
    cutter.cut(flat({{0, 0}, {1, 1}}), triangles);
    EXPECT_TRUE(triangles.empty());
}

} // namespace
