// Gears: the toothed outline, the segment and side tests, where a movement enters the outline,
// the surface velocity, and how springs, pivots and travel move a gear frame by frame.
#include <cmath>

#include "game_fixture.h"
#include "src/world/matrix.h"

using game::Gear;
using qen::Vector2D;
using qen::Vector3D;

namespace gametest {
namespace {

constexpr float E = PI / 12; // the angle of one segment of a 12-toothed gear
const float TOP = 2.4f * std::cos(E / 2); // the distance of a tooth top's middle from the centre

class GearTest : public GameTest {
protected:
    // One 12-toothed gear named g at the origin with the given extra attributes.
    Gear* single(const std::string& attributes = "") {
        level("(g, {(model, qen(models)(gear12)), (plane, 0)" + attributes + "})");
        return gear("g");
    }
};

TEST_F(GearTest, TwelveTeethMakeTwentyFourSegmentsFromTheBottom) {
    Gear* g = single(", (x, 1), (y, 2)");
    const Vector2D c(1, 2);
    ASSERT_EQ(g->teeth(), 12);
    EXPECT_FLOAT_EQ(g->radius(), 2.0f);
    Vector2D p0, p1;
    // Segment 0 is a tooth top whose ends are cut back by half the taper each.
    g->seg(0, p0, p1);
    const Vector2D q0 = Gear::shift(c, 2.4f, 0), q1 = Gear::shift(c, 2.4f, E);
    expectNear(q0, {1, -0.4f});
    expectNear(p0, Vector2D::lerp(q0, q1, 0.15f));
    expectNear(p1, Vector2D::lerp(q1, q0, 0.15f));
    // Every odd segment is a gap at radius 2 spanning its own twelfth of a half turn.
    for (int i = 1; i < 24; i += 2) {
        g->seg(i, p0, p1);
        expectNear(p0, Gear::shift(c, 2, static_cast<float>(i) * E));
        expectNear(p1, Gear::shift(c, 2, static_cast<float>(i + 1) * E));
    }
    // Indices wrap round: 24 is 0 again and -1 is the last gap.
    Vector2D w0, w1;
    g->seg(24, w0, w1);
    g->seg(0, p0, p1);
    expectNear(w0, p0);
    g->seg(-1, w0, w1);
    g->seg(23, p0, p1);
    expectNear(w0, p0);
    expectNear(w1, p1);
}

TEST_F(GearTest, OutlineTurnsWithTheRotation) {
    Gear* g = single(std::string(", (roll, ") + std::to_string(E) + ")");
    Vector2D p0, p1;
    g->seg(1, p0, p1); // a gap now spanning 2E to 3E
    expectNear(p0, Gear::shift({0, 0}, 2, 2 * E));
    expectNear(g->playerPos(0.5f, 3), Gear::shift({0, 0}, 3, E + 0.5f));
}

TEST_F(GearTest, PlanesSeeTheirOwnAxes) {
    // The model's x axis is turned onto the plane frame's first axis, so the drawn teeth lie
    // where the outline has them and turn the way it turns.
    const struct {
        int plane;
        float yaw;
        Vector2D centre;
        Vector3D modelX;
    } cases[] = {{0, 0, {1, 2}, {1, 0, 0}},
                 {1, -PI / 2, {3, 2}, {0, 0, 1}},
                 {2, 0, {1, 2}, {1, 0, 0}},
                 {3, -PI / 2, {3, 2}, {0, 0, 1}}};
    for (const auto& c : cases) {
        level("(g, {(model, qen(models)(gear12)), (plane, " + std::to_string(c.plane) + "), (x, 1), (y, 2), (z, 3)})");
        SCOPED_TRACE(c.plane);
        expectNear(gear("g")->centre2D(), c.centre);
        EXPECT_NEAR(gear("g")->angle().y, c.yaw, 1e-5);
        qen::Matrix m;
        gear("g")->quat().createMatrix(m);
        const Vector3D x = m * Vector3D(1, 0, 0);
        EXPECT_NEAR(x.x, c.modelX.x, 1e-5);
        EXPECT_NEAR(x.z, c.modelX.z, 1e-5);
    }
}

TEST_F(GearTest, TheTreadBridgesTheGapsOverTheToothTops) {
    Gear* g = single();
    // A tooth top's middle, and a gap's middle where the tread is a chord between two tops.
    EXPECT_NEAR(g->surfaceAt(E / 2), TOP, 1e-4);
    const float bridge = g->surfaceAt(1.5f * E);
    EXPECT_GT(bridge, 2.2f);
    EXPECT_LT(bridge, 2.4f);
    // The same, whatever the rotation and however many turns the angle has made.
    run("qen(scenes)(cur)(instances)(gears)(g)(roll) = 0.3;");
    EXPECT_NEAR(g->surfaceAt(0.3f + E / 2 + 4 * PI), TOP, 1e-4);
}

TEST_F(GearTest, AboveIsTheOuterSideOfAnEdge) {
    // The outline runs anticlockwise: along the bottom it runs toward +x, outside is below.
    const Vector2D a(0, -2), b(1, -2);
    EXPECT_TRUE(Gear::above({0.5f, -3}, a, b));
    EXPECT_TRUE(Gear::above({0.5f, -2}, a, b)); // on the edge
    EXPECT_FALSE(Gear::above({0.5f, 0}, a, b));
}

TEST_F(GearTest, CrossFindsWhereSegmentsMeet) {
    const struct {
        const char* name;
        Vector2D p1, p2, p3, p4;
        bool crosses;
        bool writes;
        Vector2D at;
    } cases[] = {
        {"an X", {-1, 0}, {1, 0}, {0, -1}, {0, 1}, true, true, {0, 0}},
        {"meeting at an end", {0, 0}, {2, 0}, {2, -1}, {2, 1}, true, true, {2, 0}},
        {"the lines meet beyond the first", {0, 0}, {1, 0}, {3, -1}, {3, 1}, false, true, {3, 0}},
        {"the lines meet beyond the second", {-1, 0}, {1, 0}, {0, 1}, {0, 2}, false, true, {0, 0}},
        {"parallel apart", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, false, {}},
        {"collinear and overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector2D untouched(-7, -7);
        Vector2D out = untouched;
        EXPECT_EQ(Gear::cross(out, c.p1, c.p2, c.p3, c.p4), c.crosses);
        expectNear(out, c.writes ? c.at : untouched);
    }
}

TEST_F(GearTest, IntersectStopsAMovementAtTheOutline) {
    Gear* g = single();
    Vector2D p0, p1;
    g->seg(0, p0, p1);
    const Vector2D toothDirection = (p1 - p0).normalise();

    // Into the middle of tooth 0 from below: stopped on its top.
    Vector2D to = Gear::shift({0, 0}, 2.2f, E / 2), tangent(9, 9);
    EXPECT_TRUE(g->intersect(Gear::shift({0, 0}, 3, E / 2), to, tangent));
    expectNear(to, Gear::shift({0, 0}, TOP, E / 2));
    expectNear(tangent, toothDirection);

    // From outside to the centre, which the gear sees at angle pi/2: stopped on the tooth top
    // that the movement crosses on its way in.
    to = Vector2D(0, 0);
    EXPECT_TRUE(g->intersect({5, 0.5f}, to, tangent));
    EXPECT_NEAR(to.y, 0.1f * to.x, 1e-5);
    const float along = std::atan(0.1f); // the movement's angle from +x
    EXPECT_NEAR(to.length(), TOP / std::cos(E / 2 - along), 1e-4);
    g->seg(6, p0, p1);
    expectNear(tangent, (p1 - p0).normalise());

    // A movement that ends outside leaves to and tangent alone.
    to = Gear::shift({0, 0}, 3, E / 2);
    tangent = Vector2D(9, 9);
    EXPECT_FALSE(g->intersect(Gear::shift({0, 0}, 5, E / 2), to, tangent));
    expectNear(to, Gear::shift({0, 0}, 3, E / 2));
    expectNear(tangent, {9, 9});
}

TEST_F(GearTest, SurfaceVelocity) {
    const struct {
        const char* name;
        std::string attributes;
        Vector3D at;
        Vector2D velocity;
    } cases[] = {
        {"a wheel, at its bottom", ", (rvelocity, 0.5)", {0, -2, 0}, {1, 0}},
        {"a wheel, at its right", ", (rvelocity, 0.5)", {2, 0, 0}, {0, 1}},
        {"a spring scales the turn", ", (rvelocity, 0.5), (force, 2)", {2, 0, 0}, {0, 2}},
        {"a swing, measured from its pivot", ", (rvelocity, 0.5), (offset, 1)", {0, -2, 0}, {1.5f, 0}},
        {"a travelling gear adds its travel", ", (rvelocity, 0.5), (speed, 4), (endx, 8)", {0, -2, 0}, {3, 0}},
        {"travel along z in plane 1", ", (plane, 1), (speed, 4), (endz, 8)", {0, -2, 0}, {2, 0}},
        {"travel up", ", (speed, 2), (endy, 3)", {0, 2, 0}, {0, 1.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(single(c.attributes)->velocityAt(c.at), c.velocity);
    }
}

TEST_F(GearTest, TurningAndSprings) {
    const struct {
        const char* name;
        std::string attributes;
        float roll, rvelocity;
    } cases[] = {
        {"a free wheel turns by rvelocity dt", ", (rvelocity, 1)", 0.02f, 1},
        // rvelocity is pulled to 1 - 2 * 0.5 * 0.02, then the turn is 2 * 0.98 * 0.02.
        {"a spring pulls back and scales the turn", ", (rvelocity, 1), (force, 2), (roll, 0.5)", 0.5f + 0.0392f, 0.98f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gear* g = single(c.attributes);
        frames(1);
        EXPECT_NEAR(g->rotation(), c.roll, 1e-6);
        EXPECT_NEAR(g->rvelocity(), c.rvelocity, 1e-6);
    }
    // Left alone, a spring rocks the gear to and fro about its rest angle.
    Gear* g = single(", (rvelocity, 1), (force, 2)");
    float least = 0, most = 0;
    for (int i = 0; i < 500; ++i) {
        frames(1);
        least = std::min(least, g->rotation());
        most = std::max(most, g->rotation());
    }
    EXPECT_LT(least, -0.1f);
    EXPECT_GT(most, 0.1f);
}

TEST_F(GearTest, ASwingKeepsItsPivotStill) {
    for (int plane = 0; plane < 4; ++plane) {
        SCOPED_TRACE(plane);
        level("(g, {(model, qen(models)(gear12)), (plane, " + std::to_string(plane) +
              "), (x, 5), (z, 7), (rvelocity, 1), (offset, 1)})");
        Gear* g = gear("g");
        const Vector2D pivot = Gear::shift(g->centre2D(), 1, PI);
        frames(10);
        EXPECT_NEAR(g->rotation(), 0.2f, 1e-5);
        expectNear(Gear::shift(g->centre2D(), 1, g->rotation() + PI), pivot);
        EXPECT_GT((g->centre2D() - pivot).length(), 0.1f); // the centre swung round the pivot
        // It swings in its own plane: the other axis stays where it was.
        EXPECT_FLOAT_EQ(plane % 2 == 0 ? g->position().z : g->position().x, plane % 2 == 0 ? 7 : 5);
    }
}

TEST_F(GearTest, TravelTurnsBackPastTheEnd) {
    Gear* g = single(", (rvelocity, 1), (speed, 4), (endx, 8)");
    // Unset ends start from the position and end where they start.
    EXPECT_NE(g->get(tulve::OID("starty")), tulve::Null);
    EXPECT_FLOAT_EQ(static_cast<float>(g->get(tulve::OID("endy"))), 0);
    frames(50);
    EXPECT_NEAR(g->position().x, 2, 1e-3); // two units a second
    int turned = 0;
    for (int i = 51; i <= 220 && !turned; ++i) {
        frames(1);
        if (g->speed() < 0) turned = i;
    }
    ASSERT_GT(turned, 0);
    EXPECT_GT(g->position().x, 8);
    EXPECT_LT(g->position().x, 8.05f);
    EXPECT_FLOAT_EQ(g->rvelocity(), -1);
    const float turnedAt = g->position().x;
    frames(5);
    EXPECT_LT(g->position().x, turnedAt);
    EXPECT_FLOAT_EQ(g->speed(), -4);
}

TEST_F(GearTest, ATravellingGearStartsAtItsStartPoint) {
    Gear* g = single(", (x, 5), (y, 6), (speed, 2), (startx, 1), (endx, 3)");
    const Vector3D at = g->position();
    EXPECT_FLOAT_EQ(at.x, 1);
    EXPECT_FLOAT_EQ(at.y, 6);
    EXPECT_FLOAT_EQ(static_cast<float>(g->get(tulve::OID("endy"))), 6);
}

TEST_F(GearTest, ANewGearIsASolidPlatformBox) {
    Gear* g = single();
    EXPECT_EQ(g->get(tulve::OID("type")), tulve::OID("platform"));
    EXPECT_EQ(g->get(tulve::OID("mode")), tulve::OID(1));
    EXPECT_TRUE(static_cast<bool>(g->get(qen::ix::solid)));
}

} // namespace
} // namespace gametest
