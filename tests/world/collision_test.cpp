// Collision queries: location keys, the four pairs of bounding volumes at their
// touching limits, and queries that find what testing every instance finds.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "world_fixture.h"

using qen::Collision;
using qen::Instance;
using qen::Scene;
using qen::Vector3D;
using tulve::OID;
using worldtest::keyOf;
using worldtest::Probe;

namespace {

class CollisionTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Scene::regInstance<Probe>();
    }

    // A probe on a new object with the given attributes, in no section and no node.
    Probe* make(const std::string& attributes) {
        run(("made(made) = {" + attributes + "};").c_str());
        return Instance::convert<Probe>(OID("made").Get(OID("made")));
    }

    // Loads a scene whose probes section lists the given entries, and makes it current.
    Scene* level(const std::string& entries) {
        Scene* scene = loadCurrent("level", "current(instances) = {(probes, {" + entries + "})};");
        scene->update(); // everything entered with a position: settle it
        return scene;
    }
};

} // namespace

TEST_F(CollisionTest, LocationKeys) {
    struct Case {
        Vector3D at;
        uint32_t key;
    } cases[] = {
        {{0, 0, 0}, 0x78000000},           // every cell 512; level 1 on the path is 15, child 7
        {{-60, -60, -60}, 0x40000000},     // the root's lowest corner
        {{59.99f, 59.99f, 59.99f}, 0x7FFFFFFF},
        {{30, 30, 30}, 0x7F000000},        // 768 on each axis: child 7 of child 7
        {{60, 0, 0}, 0x70000000},          // x wraps round to cell 0
        {{-61, 0, 0}, 0x79249200},         // x truncates to -8, that is cell 1016
        {{0, -60, 0}, 0x68000000},         // only y at cell 0
    };
    Scene* scene = Scene::current();
    for (const Case& c : cases) {
        EXPECT_EQ(scene->morton3D(c.at), c.key) << std::hex << c.at.x << " " << c.at.y << " " << c.at.z;
    }
    // Each three bits down the key name the octree's child on the path.
    const uint32_t key = scene->morton3D({40, 40, 40});
    EXPECT_EQ(key >> 27, keyOf({7}));
    EXPECT_EQ(key >> 15, keyOf({7, 7, 0, 7, 0}));
}

TEST_F(CollisionTest, LocationKeysFollowTheSceneExtent) {
    Scene* wide = loadCurrent("wide", "current(width) = 240; current(height) = 240; current(depth) = 240;");
    EXPECT_EQ(wide->morton3D({0, 0, 0}), 0x78000000u);
    EXPECT_EQ(wide->morton3D({60, 60, 60}), 0x7F000000u);
}

TEST_F(CollisionTest, VolumesAtTheirTouchingLimits) {
    struct Case {
        const char* a; // the querying instance, placed at the origin
        const char* b;
        bool hit;
    } cases[] = {
        // Sphere and sphere: strictly closer than the sum of the radii.
        {"(radius, 1)", "(x, 2), (radius, 1)", false},
        {"(radius, 1)", "(x, 1.99), (radius, 1)", true},
        {"(radius, 1), (cx, 1)", "(x, 3), (radius, 1)", false},
        {"(radius, 1), (cx, 1)", "(x, 2.99), (radius, 1)", true},
        {"(radius, 1)", "(x, 1), (y, 1), (z, 1), (radius, 0.8)", true},
        {"(radius, 1)", "(x, 1), (y, 1), (z, 1), (radius, 0.7)", false},
        // Sphere and box: strict on every side, axis by axis.
        {"(radius, 1)", "(x, 2), (mode, 1), (half, 1)", false},
        {"(radius, 1)", "(x, 1.99), (mode, 1), (half, 1)", true},
        {"(radius, 1)", "(x, -2), (mode, 1), (half, 1)", false},
        {"(radius, 1)", "(z, -1.99), (mode, 1), (half, 1)", true},
        {"(radius, 1)", "(x, 1.9), (y, 1.9), (mode, 1), (half, 1)", true}, // near the corner, inside each slab
        // Box and sphere: the same with the sphere the other's.
        {"(mode, 1), (half, 1)", "(x, 2), (radius, 1)", false},
        {"(mode, 1), (half, 1)", "(y, 1.99), (radius, 1)", true},
        {"(mode, 1), (half, 1)", "(y, -2), (radius, 1), (cy, 0.01)", true},
        // Box and box: inclusive, so a shared face or edge touches.
        {"(mode, 1), (half, 1)", "(x, 2), (mode, 1), (half, 1)", true},
        {"(mode, 1), (half, 1)", "(x, 2), (y, 2), (mode, 1), (half, 1)", true},
        {"(mode, 1), (half, 1)", "(x, 2.01), (mode, 1), (half, 1)", false},
        {"(mode, 1), (half, 1)", "(z, -2.01), (mode, 1), (half, 1)", false},
        // Any other mode touches nothing and is touched by nothing.
        {"(mode, 2), (radius, 5)", "(x, 1), (radius, 5)", false},
        {"(radius, 5)", "(x, 1), (radius, 5), (mode, 2)", false},
        {"(mode, -1), (half, 1)", "(x, 1), (mode, 1), (half, 1)", false},
    };
    Scene* scene = Scene::current();
    for (const Case& c : cases) {
        Probe* a = make(c.a);
        Probe* b = make(c.b);
        Collision record;
        EXPECT_EQ(scene->collide(*a, {0, 0, 0}, *b, record), c.hit) << c.a << " against " << c.b;
        // Placing a elsewhere moves its volume with it.
        EXPECT_EQ(scene->collide(*a, {100, 0, 0}, *b, record), false) << c.a << " against " << c.b;
        EXPECT_EQ(record.other, nullptr);
    }
}

TEST_F(CollisionTest, BoxesAreNeverRotatedButSpheresTurnWithTheInstance) {
    Scene* scene = Scene::current();
    Probe* box = make("(mode, 1), (half, 1)");
    Probe* ball = make("(radius, 1), (cx, 1)");
    Probe* far = make("(x, 2.2), (mode, 1), (half, 1)");
    box->angle(0.785f); // an eighth of a turn would reach past 1.4 if the box turned
    Collision record;
    EXPECT_FALSE(scene->collide(*box, {0, 0, 0}, *far, record));
    // Turned a quarter turn of roll, the sphere's offset (1, 0, 0) points along -y.
    Probe* below = make("(y, -2.5), (radius, 1)");
    EXPECT_FALSE(scene->collide(*ball, {0, 0, 0}, *below, record));
    ball->angle(1.5707964f);
    EXPECT_TRUE(scene->collide(*ball, {0, 0, 0}, *below, record));
}

TEST_F(CollisionTest, OnlySolidOthersAreReported) {
    Scene* scene = level("(self, {(x, 0.5), (radius, 1), (solid, true)}),"
                         "(hard, {(x, 1), (radius, 1), (solid, true)}),"
                         "(soft, {(x, 1.2), (radius, 1), (solid, false)}),"
                         "(plain, {(x, 1.4), (radius, 1)}),"
                         "(odd, {(x, 1.6), (radius, 1), (solid, true), (mode, 2)})");
    Probe* self = probe("self");
    Collision out[10];
    const int count = scene->colliding(self, out, 10);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(out[0].other, probe("hard"));
    EXPECT_EQ(out[1].other, nullptr);
    // The contact vectors are left as they were.
    EXPECT_EQ(out[0].point.x, 0);
    EXPECT_EQ(out[0].normal.w, 1);
    // A querying instance with mode 2 hits nothing.
    self->mode(2);
    EXPECT_EQ(scene->colliding(self, out, 10), 0);
}

TEST_F(CollisionTest, MoreHitsThanMaxFillExactlyMax) {
    Scene* scene = level("(a, {(x, 0.1), (radius, 1), (solid, true)}),"
                         "(b, {(x, 0.2), (radius, 1), (solid, true)}),"
                         "(c, {(x, 0.3), (radius, 1), (solid, true)}),"
                         "(d, {(x, 0.4), (radius, 1), (solid, true)}),"
                         "(e, {(x, 0.5), (radius, 1), (solid, true)})");
    Probe* query = make("(radius, 1)");
    Collision out[5];
    EXPECT_EQ(scene->colliding(query, {0, 0, 0}, out, 3), 3);
    EXPECT_NE(out[2].other, nullptr);
    EXPECT_EQ(out[3].other, nullptr);
    EXPECT_EQ(scene->colliding(query, {0, 0, 0}, out, 0), 0);
    Collision all[5];
    EXPECT_EQ(scene->colliding(query, {0, 0, 0}, all, 5), 5);
}

// Two small spheres filed together deep in the octree, past "levels", find each other.
TEST_F(CollisionTest, NeighboursFiledDeepFindEachOther) {
    Scene* scene = level("(a, {(x, 40.1), (y, 40.1), (z, 40.1), (radius, 0.3), (solid, true)}),"
                         "(b, {(x, 40.5), (y, 40.1), (z, 40.1), (radius, 0.3), (solid, true)})");
    ASSERT_EQ(probe("a")->key(), probe("b")->key());
    ASSERT_GE(probe("a")->key(), keyOf({7, 7, 0, 7, 0, 0}));
    Collision out[4];
    ASSERT_EQ(scene->colliding(probe("a"), out, 4), 1);
    EXPECT_EQ(out[0].other, probe("b"));
    ASSERT_EQ(scene->colliding(probe("b"), out, 4), 1);
    EXPECT_EQ(out[0].other, probe("a"));
}

// Random scenes of spheres and boxes (boxes often reaching past their spheres, spheres off
// their positions and turned): every query finds exactly the solid instances that a test
// against each filed instance finds, wherever the querying instance is filed or stands.
TEST_F(CollisionTest, QueriesFindWhatTestingEveryInstanceFinds) {
    const int COUNT = 250;
    std::mt19937 random(2024);
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    int compared = 0, hits = 0;
    for (const int levels : {2, 5, 8}) {
        for (const float spread : {4.0f, 25.0f, 59.0f}) {
            SCOPED_TRACE(testing::Message() << "levels " << levels << " spread " << spread);
            std::string entries;
            for (int i = 0; i < COUNT; ++i) {
                const int mode = uniform(0, 1) < 0.05f ? 2 : static_cast<int>(uniform(0, 2));
                entries += (i ? "," : "") + std::string("(p") + std::to_string(i) + ", {(x, " +
                           std::to_string(uniform(-spread, spread)) + "), (y, " + std::to_string(uniform(-spread, spread)) +
                           "), (z, " + std::to_string(uniform(-spread, spread)) + "), (radius, " +
                           std::to_string(uniform(0.05f, 2)) + "), (half, " + std::to_string(uniform(0, 3)) + "), (cx, " +
                           std::to_string(uniform(-1, 1)) + "), (yaw, " + std::to_string(uniform(0, 6)) + "), (mode, " +
                           std::to_string(mode) + "), (solid, " + (uniform(0, 1) < 0.9f ? "true" : "false") + ")})";
            }
            Scene* scene = loadCurrent("random", "current(levels) = " + std::to_string(levels) +
                                                     "; current(instances) = {(probes, {" + entries + "})};");
            scene->update();
            std::vector<Probe*> filed;
            for (int i = 0; i < COUNT; ++i) filed.push_back(probe(("p" + std::to_string(i)).c_str()));
            Probe* loose = make("(radius, 1.5), (half, 2)");
            std::vector<std::pair<Probe*, Vector3D>> queries;
            for (Probe* p : filed) queries.push_back({p, p->position()});
            for (int i = 0; i < 100; ++i) {
                Probe* who = i % 2 ? loose : filed[static_cast<size_t>(i)];
                who->mode(i % 4 < 2 ? 0 : 1);
                queries.push_back({who, {uniform(-spread, spread), uniform(-spread, spread), uniform(-spread, spread)}});
            }
            for (const auto& [who, at] : queries) {
                std::set<Instance*> expected;
                Collision record;
                for (Probe* other : filed) {
                    if (other != who && other->get(qen::ix::solid).toBool() && scene->collide(*who, at, *other, record)) {
                        expected.insert(other);
                    }
                }
                Collision out[COUNT];
                const int n = scene->colliding(who, at, out, COUNT);
                std::set<Instance*> found;
                for (int k = 0; k < n; ++k) found.insert(out[k].other);
                ASSERT_EQ(found.size(), static_cast<size_t>(n)) << "an instance reported twice";
                ASSERT_EQ(found, expected) << "query from " << at.x << " " << at.y << " " << at.z;
                ++compared;
                hits += n;
            }
        }
    }
    EXPECT_GT(hits, compared) << "the scenes are crowded enough to test something";
}

// An instance moved since the scene filed it is tested where it stands now: both here are
// filed at the root, which every query visits.
TEST_F(CollisionTest, AnInstanceMovedSinceFilingIsTestedWhereItStands) {
    Scene* scene = level("(a, {(x, 0.5), (radius, 1), (solid, true)}), (b, {(y, 5), (radius, 1), (solid, true)})");
    ASSERT_EQ(probe("a")->key(), 1u);
    ASSERT_EQ(probe("b")->key(), 1u);
    Collision out[4];
    EXPECT_EQ(scene->colliding(probe("a"), out, 4), 0);
    probe("b")->position(Vector3D(0.5f, 1.5f, 0));
    ASSERT_EQ(scene->colliding(probe("a"), out, 4), 1);
    EXPECT_EQ(out[0].other, probe("b"));
}

TEST_F(CollisionTest, AQueryNeedsTheOctree) {
    Scene* other = Scene::create(OID("other"));
    Probe* query = make("(radius, 100)");
    Collision out[2];
    EXPECT_EQ(other->colliding(query, {0, 0, 0}, out, 2), 0);
}
