// The generated models load as the engine's models: the player's skeleton and animation
// ranges, and gears whose rim follows the outline the game collides with.
#include <cmath>
#include <vector>

#include "content_fixture.h"
#include "src/model/bone.h"
#include "src/model/boneanimation.h"
#include "src/model/mesh.h"

namespace contenttest {
namespace {

using tulve::Null;
using tulve::OID;

struct Range {
    const char* name;
    int first, last;
    float facing; // x of the body's forward direction at the range's first and last frame
    float facingAtEnd;
};

// The game's animation table.
const Range RANGES[] = {
    {"ridle", 1, 20, 1, 1},         {"lidle", 21, 40, -1, -1},       {"rstart", 41, 50, 1, 1},
    {"lstart", 51, 60, -1, -1},     {"rrun", 61, 80, 1, 1},          {"lrun", 81, 100, -1, -1},
    {"turnleft", 101, 115, 1, -1},  {"turnright", 116, 130, -1, 1},  {"rjump", 131, 145, 1, 1},
    {"ljump", 146, 160, -1, -1},
};

// x of the body's forward direction (+x in the bind pose) turned by q.
float forwardX(const qen::Quaternion& q) {
    const qen::Quaternion turned = q * qen::Quaternion(1, 0, 0, 0) * q.conjugate();
    return turned.x;
}

const qen::KeyFrameRot* keyAt(const qen::BoneAnimation& a, int frame) {
    for (const auto& k : a.rotations()) {
        if (k.frame == frame) return &k;
    }
    return nullptr;
}

class Player : public ContentTest {};

TEST_F(Player, HasTheSkeletonAndStandsOnTheGround) {
    qen::Model* m = load("player");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->loader()->joints(), 7);
    for (const char* bone : {"hip", "spine", "head", "left_arm", "right_arm", "left_leg", "right_leg"}) {
        EXPECT_NE(m->bone(OID(bone)), nullptr) << bone;
    }
    ASSERT_EQ(m->meshes(), 1);
    const qen::Mesh* mesh = m->mesh(0);
    ASSERT_GT(mesh->count(), 0);
    for (int i = 0; i < mesh->count(); ++i) EXPECT_NE(mesh->skin()[i].bone, nullptr) << "vertex " << i;
    qen::Vector3D min, max;
    m->AABB(min, max, true);
    EXPECT_NEAR(min.y, 0, 1e-5);
    EXPECT_NEAR(max.y, 1.6f, 0.05f);
    // Facing +x: the nose reaches further forward than anything reaches back.
    EXPECT_GT(max.x, -min.x);
    EXPECT_STREQ(tulve::tstring(m->material(OID("player"))->getID().Get(qen::ix::texture).Get(qen::ix::filename)),
                 "models/../textures/player.tga");
    EXPECT_EQ(static_cast<float>(tulve::QEN.Get(qen::ix::models).Get(OID("player")).Get(qen::ix::fps)), 24);
}

TEST_F(Player, EveryAnimationRangeHasItsKeyFramesAndFacing) {
    ASSERT_NE(load("player"), nullptr);
    const OID set = tulve::QEN.Get(qen::ix::models).Get(OID("player")).Get(qen::ix::animationset).Get(OID("default"));
    const auto* hip = qen::Resource::convert<qen::BoneAnimation>(set.Get(OID("hip")));
    ASSERT_NE(hip, nullptr);
    for (const char* joint : {"spine", "head", "left_arm", "right_arm", "left_leg", "right_leg"}) {
        const auto* track = qen::Resource::convert<qen::BoneAnimation>(set.Get(OID(joint)));
        ASSERT_NE(track, nullptr) << joint;
        for (const Range& r : RANGES) {
            EXPECT_NE(keyAt(*track, r.first), nullptr) << joint << " " << r.name;
            EXPECT_NE(keyAt(*track, r.last), nullptr) << joint << " " << r.name;
        }
    }
    for (const Range& r : RANGES) {
        const qen::KeyFrameRot* first = keyAt(*hip, r.first);
        const qen::KeyFrameRot* last = keyAt(*hip, r.last);
        ASSERT_NE(first, nullptr) << r.name;
        ASSERT_NE(last, nullptr) << r.name;
        EXPECT_NEAR(forwardX(first->rotation), r.facing, 1e-3) << r.name;
        EXPECT_NEAR(forwardX(last->rotation), r.facingAtEnd, 1e-3) << r.name;
    }
    EXPECT_EQ(hip->rotations().front().frame, 1);
    EXPECT_EQ(hip->rotations().back().frame, 160);
    EXPECT_EQ(tulve::QEN.Get(qen::ix::models).Get(OID("player")).Get(qen::ix::animations).Get(OID("default"))
                  .Get(qen::ix::end),
              OID(160));
}

// The collision outline of a gear, worked out here apart from the generator: gaps are arcs
// at the radius, tooth tops straight chords at radius + bite cut by the taper, flanks join them.
struct GearNumbers {
    const char* name;
    int teeth;
    double radius, bite, taper;
    const char* material;
};

const GearNumbers GEARS[] = {{"gear8", 8, 1.2, 0.3, 0.4, "gear"},
                             {"gear12", 12, 2.0, 0.4, 0.3, "gear"},
                             {"gear20", 20, 3.5, 0.5, 0.3, "gear"},
                             {"goal12", 12, 2.0, 0.4, 0.3, "goal"}};

struct P {
    double x, y;
};

P at(double d, double a) { return {d * std::sin(a), -d * std::cos(a)}; }
P lerp(P a, P b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

double toSegment(P p, P a, P b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The angle of p in the outline's measure: 0 straight down -y, growing towards +x.
double angleOf(P p) {
    const double a = std::atan2(p.x, -p.y);
    return a < 0 ? a + 2 * M_PI : a;
}

struct Outline {
    explicit Outline(const GearNumbers& g) : gear(g), e(M_PI / g.teeth) {
        for (int i = 0; i < 2 * g.teeth; i += 2) {
            const P q0 = at(g.radius + g.bite, i * e), q1 = at(g.radius + g.bite, (i + 1) * e);
            tops.push_back({lerp(q0, q1, g.taper / 2), lerp(q1, q0, g.taper / 2)});
        }
    }

    // Distance from p to the nearest gap, tooth top or flank.
    double distance(P p) const {
        double best = 1e9;
        const int n = gear.teeth;
        for (int t = 0; t < n; ++t) {
            best = std::min(best, toSegment(p, tops[t][0], tops[t][1]));
            const double gapFrom = (2 * t + 1) * e, gapTo = (2 * t + 2) * e;
            const P gapStart = at(gear.radius, gapFrom), gapEnd = at(gear.radius, gapTo);
            best = std::min(best, toSegment(p, tops[t][1], gapStart));
            best = std::min(best, toSegment(p, gapEnd, tops[(t + 1) % n][0]));
            const double a = angleOf(p);
            if (a >= gapFrom - 1e-9 && a <= gapTo + 1e-9) best = std::min(best, std::fabs(std::hypot(p.x, p.y) - gear.radius));
            best = std::min({best, std::hypot(p.x - gapStart.x, p.y - gapStart.y), std::hypot(p.x - gapEnd.x, p.y - gapEnd.y)});
        }
        return best;
    }

    // Every corner: both ends of each tooth top and of each gap.
    std::vector<P> corners() const {
        std::vector<P> out;
        for (int t = 0; t < gear.teeth; ++t) {
            out.insert(out.end(), {tops[t][0], tops[t][1], at(gear.radius, (2 * t + 1) * e), at(gear.radius, (2 * t + 2) * e)});
        }
        return out;
    }

    GearNumbers gear;
    double e;
    std::vector<std::array<P, 2>> tops;
};

class Gears : public ContentTest {};

TEST_F(Gears, RimFollowsTheCollisionOutline) {
    for (const GearNumbers& g : GEARS) {
        SCOPED_TRACE(g.name);
        qen::Model* m = load(g.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->loader()->joints(), 0);
        ASSERT_EQ(m->meshes(), 1);
        const qen::Mesh* mesh = m->mesh(0);
        ASSERT_GT(mesh->count(), 0);
        const Outline outline(g);
        std::vector<P> rim;
        for (int i = 0; i < mesh->count(); ++i) {
            const qen::Vertex& v = mesh->vertices()[i];
            EXPECT_NEAR(std::fabs(v.z), 0.25f, 1e-6) << "vertex " << i;
            const P p{v.x, v.y};
            if (std::hypot(p.x, p.y) < 1e-6) continue; // a face's centre
            rim.push_back(p);
            EXPECT_LT(outline.distance(p), 1e-5) << "vertex " << i << " at " << p.x << ", " << p.y;
        }
        for (const P& c : outline.corners()) {
            bool found = false;
            for (const P& p : rim) found = found || std::hypot(p.x - c.x, p.y - c.y) < 1e-5;
            EXPECT_TRUE(found) << "no vertex at the corner " << c.x << ", " << c.y;
        }
        EXPECT_NE(m->material(OID(g.material)), nullptr);
    }
}

} // namespace
} // namespace contenttest
