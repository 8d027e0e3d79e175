// Scenes: the registry, scene files, building the octree from the sections,
// instances entering while the scene is current, switching scenes, and the
// per-frame check, update and draw walks.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/gl_context.h"
#include "world_fixture.h"

using qen::Collision;
using qen::Instance;
using qen::Scene;
using qen::Vector3D;
using tulve::OID;
using worldtest::keyOf;
using worldtest::Marker;
using worldtest::Probe;

namespace {

class SceneTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Scene::regInstance<Probe>();
    }

    // The instances listed at a node, newest first, as the walks meet them.
    static std::vector<Instance*> listed(const Scene* scene, uint32_t key) {
        std::vector<Instance*> found;
        if (const Scene::Node* node = scene->node(key)) {
            node->each([&](Instance& instance) {
                found.push_back(&instance);
                return true;
            });
        }
        return found;
    }

    // A probe on a new object at a position, with a radius, not listed in any section.
    static Probe* loose(const Vector3D& at, float radius) {
        Probe* p = Instance::create<Probe>();
        p->position(at);
        p->getID().Set(qen::ix::radius, OID(radius));
        p->clearMoved(); // as if already filed where it stands
        return p;
    }
};

} // namespace

TEST_F(SceneTest, StartUpMakesAnEmptyDefaultSceneCurrent) {
    const OID fallback = scenes().Get(OID("default"));
    EXPECT_TRUE(fallback.isAllocated());
    EXPECT_EQ(scenes().Get(qen::ix::cur), fallback);
    EXPECT_EQ(Scene::current()->getID(), fallback);
    EXPECT_EQ(m_startLog, "@dev Creating Scene : 'default'\n@dbg Creating root node\n");
    ASSERT_NE(Scene::current()->node(1), nullptr);
    EXPECT_TRUE(listed(Scene::current(), 1).empty());
    EXPECT_TRUE(Scene::s_reg.Get(Probe::location()).isPointer());
}

TEST_F(SceneTest, NewSceneGetsDefaultsAndKeepsWhatTheScriptSet) {
    write("wide.tvs", "current(width) = 200;\ncurrent(levels) = 3;\n");
    Scene* wide = Scene::load(OID("wide"), "wide.tvs");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(log(), "@dbg Loading Scene 'wide' from 'wide.tvs'\n");
    const OID object = wide->getID();
    EXPECT_EQ(object, scenes().Get(OID("wide")));
    EXPECT_EQ(object.Get(qen::ix::width), OID(200));
    EXPECT_EQ(object.Get(qen::ix::height), OID(120));
    EXPECT_EQ(object.Get(qen::ix::depth), OID(120));
    EXPECT_TRUE(object.Get(qen::ix::depth).isInt());
    EXPECT_EQ(object.Get(OID("levels")), OID(3));
    EXPECT_TRUE(object.Get(qen::ix::instances).isAllocated());
    EXPECT_EQ(object.Get(OID("debug")), tulve::Null);
    EXPECT_FALSE(wide->debug());
    EXPECT_EQ(Scene::get(OID("wide")), wide);
    EXPECT_EQ(Scene::convert(object), wide);
    EXPECT_EQ(log(), "");
}

TEST_F(SceneTest, LoadOfAMissingFileStillMakesTheScene) {
    Scene* empty = Scene::load(OID("void"), "missing.tvs");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getID(), scenes().Get(OID("void")));
    EXPECT_EQ(empty->getID().Get(qen::ix::width), OID(120));
}

TEST_F(SceneTest, RegistryFallsBackToDefaultWithAWarning) {
    Scene* fallback = Scene::get(OID("nowhere"));
    EXPECT_EQ(fallback, Scene::get(OID("default")));
    EXPECT_EQ(log(), "@war Undefined Scene : 'nowhere'\n");
    EXPECT_EQ(Scene::convert(tulve::Null), fallback);
    EXPECT_EQ(log(), "@war Undefined Scene : null\n");
    Scene* made = Scene::create(OID("made"));
    EXPECT_EQ(log(), "@dev Creating Scene : 'made'\n");
    EXPECT_EQ(made->getID(), scenes().Get(OID("made")));
    EXPECT_NE(made, fallback);
    EXPECT_EQ(Scene::lookup(OID("made")), made->getID());
}

TEST_F(SceneTest, NoDefaultSceneGivesNone) {
    scenes().Set(OID("default"), tulve::Null);
    log();
    EXPECT_EQ(Scene::get(OID("nowhere")), nullptr);
    EXPECT_EQ(log(), "@war Undefined Scene : 'nowhere'\n@war Undefined Scene : 'default'\n");
    Scene::current(OID("nowhere")); // nothing to make current: the current scene stays
    EXPECT_NE(Scene::current(), nullptr);
}

TEST_F(SceneTest, BuildFilesRegisteredSectionsAndWarnsAboutOthers) {
    Scene* level = loadCurrent("level", R"(
current(instances) = {
    (probes, {
        (near, {(x, 40), (y, 40), (z, 40), (radius, 1)}),
        (mid, {(x, 0.5), (y, 40), (z, 40), (radius, 1)})
    }),
    (lanterns, {(lamp, {(x, 1)})})
};
)");
    const std::string text = log();
    EXPECT_NE(text.find("@dbg Creating root node\n"), std::string::npos);
    EXPECT_NE(text.find("@war lanterns has not been registered\n"), std::string::npos);
    EXPECT_EQ(Scene::current(), level);
    EXPECT_EQ(Probe::s_built, 2);
    EXPECT_EQ(probe("near")->key(), keyOf({7, 7, 0, 7, 0}));
    EXPECT_EQ(probe("mid")->key(), 1u);
    // The lamp was left out: no engine object and nothing else in the octree.
    EXPECT_EQ(Instance::s_map.Get(section("lanterns").Get(OID("lamp"))), tulve::Null);
    EXPECT_EQ(listed(level, 1), std::vector<Instance*>{probe("mid")});
}

TEST_F(SceneTest, PlacementByCentreAndRadius) {
    struct Case {
        const char* where; // the probe's attributes
        uint32_t key;
    } cases[] = {
        // Below the root: the sphere meets none of the root's middle planes.
        {"(x, 40), (y, 40), (z, 40), (radius, 1)", keyOf({7, 7, 0, 7, 0})},
        {"(x, -40), (y, -40), (z, -40), (radius, 1)", keyOf({0, 0, 7, 0, 7})},
        {"(x, 40), (y, -40), (z, 40), (radius, 1)", keyOf({5, 5, 2, 5, 2})},
        // Meets the root's x = 0 plane.
        {"(x, 0.5), (y, 40), (z, 40), (radius, 1)", 1},
        {"(x, 40), (y, -1), (z, 40), (radius, 1)", 1},
        // On the planes of child 7, whose centre is (30, 30, 30).
        {"(x, 30), (y, 30), (z, 30)", keyOf({7})},
        {"(x, 30), (y, 20), (z, 40), (radius, 10)", keyOf({7})},
        // Never on a plane: down to level 6, the deepest with five levels.
        {"(x, 0.1), (y, 0.1), (z, 0.1)", keyOf({7, 0, 0, 0, 0, 0})},
        // The sphere's centre decides, not the position.
        {"(x, -40), (y, 40), (z, 40), (cx, 80), (radius, 1)", keyOf({7, 7, 0, 7, 0})},
    };
    for (const Case& c : cases) {
        loadCurrent("placed", std::string("current(instances) = {(probes, {(p, {") + c.where + "})})};");
        ASSERT_NE(probe("p"), nullptr);
        EXPECT_EQ(probe("p")->key(), c.key) << c.where;
        EXPECT_EQ(listed(Scene::current(), c.key), std::vector<Instance*>{probe("p")}) << c.where;
        scenes().Set(OID("placed"), tulve::Null);
    }
}

TEST_F(SceneTest, LevelsAndExtentShapeTheTree) {
    loadCurrent("small", R"(
current(levels) = 2;
current(width) = 12;
current(instances) = {(probes, {
    (deep, {(x, 0.1), (y, 0.1), (z, 0.1)}),
    (side, {(x, 4), (y, 40), (z, 40), (radius, 1)})
})};
)");
    EXPECT_EQ(probe("deep")->key(), keyOf({7, 0, 0}));
    // Children of the root sit 3 from the centre along x (12 / 4) and 30 along y and z.
    const Scene::Node* child = Scene::current()->node(keyOf({7}));
    ASSERT_NE(child, nullptr);
    EXPECT_FLOAT_EQ(child->centre.x, 3);
    EXPECT_FLOAT_EQ(child->centre.y, 30);
    EXPECT_FLOAT_EQ(child->centre.z, 30);
    EXPECT_EQ(child->centre.w, 1);
    EXPECT_EQ(child->key, keyOf({7}));
    // x = 4 lies 1 from that child's centre: the sphere of radius 1 meets its plane.
    EXPECT_EQ(probe("side")->key(), keyOf({7}));
    EXPECT_EQ(child->children, (1 << 0) | 0);
}

TEST_F(SceneTest, MovedInstancesAreRefiledBeforeAnyUpdate) {
    loadCurrent("moving", R"(
current(instances) = {(probes, {
    (a, {(x, 40), (y, 40), (z, 40), (radius, 1)}),
    (b, {(x, -40), (y, -40), (z, -40), (radius, 1)}),
    (c, {(x, 0.5), (y, 0.5), (z, 0.5), (radius, 1)})
})};
)");
    Scene* scene = Scene::current();
    scene->update(); // files again what entered with a position
    Probe* a = probe("a");
    ASSERT_EQ(a->key(), keyOf({7, 7, 0, 7, 0}));
    EXPECT_FALSE(a->moved());

    run("qen(scenes)(moving)(instances)(probes)(a)(x) = -40;\n"
        "qen(scenes)(moving)(instances)(probes)(a)(y) = -40;\n"
        "qen(scenes)(moving)(instances)(probes)(a)(z) = -40;");
    EXPECT_TRUE(a->moved());
    EXPECT_EQ(a->key(), keyOf({7, 7, 0, 7, 0})); // nothing moves until the update
    std::vector<uint32_t> seen;
    Probe::s_onUpdate = [&](Probe&) { seen.push_back(a->key()); };
    scene->update();
    ASSERT_EQ(seen.size(), 3u);
    for (uint32_t key : seen) EXPECT_EQ(key, keyOf({0, 0, 7, 0, 7}));
    EXPECT_FALSE(a->moved());
    EXPECT_EQ(listed(scene, keyOf({0, 0, 7, 0, 7})).size(), 2u);
    // The cells a left, with nothing else in them, are gone.
    EXPECT_EQ(scene->node(keyOf({7, 7, 0, 7, 0})), nullptr);
    EXPECT_EQ(scene->node(keyOf({7})), nullptr);
    EXPECT_EQ(scene->node(1)->children, 1 << 0);
    EXPECT_EQ(scene->node(1)->child[7], nullptr);
}

// The update files moved instances again in the order its walk meets them, each becoming the
// newest where it lands: two that move and stay in their cell swap places ahead of the rest.
TEST_F(SceneTest, InstancesFiledAgainInTheirOwnCellGoFirstInTheOrderTheWalkMetThem) {
    struct Case {
        const char* name;
        std::vector<int> moving;
        std::vector<int> after; // newest first
    };
    const Case cases[] = {
        {"the two newest", {1, 2}, {1, 2, 0}},
        {"the oldest", {0}, {0, 2, 1}},
        {"all three", {0, 1, 2}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = Scene::current();
        std::vector<Instance*> probes;
        for (int i = 0; i < 3; ++i) {
            probes.push_back(loose({0.5f, 10.0f * static_cast<float>(i), 40}, 1));
            scene->add(probes.back());
        }
        ASSERT_EQ(listed(scene, 1), (std::vector<Instance*>{probes[2], probes[1], probes[0]}));
        for (int i : c.moving) probes[static_cast<size_t>(i)]->move(Vector3D(0, 1, 0)); // still at the root
        scene->update();
        std::vector<Instance*> expected;
        for (int i : c.after) expected.push_back(probes[static_cast<size_t>(i)]);
        EXPECT_EQ(listed(scene, 1), expected);
        Instance::destroyAll();
        scene->update();
    }
}

TEST_F(SceneTest, UpdateAndDrawGoDepthFirstNodeBeforeChildren) {
    Scene* scene = Scene::current();
    Probe* root1 = loose({0.5f, 40, 40}, 1);
    Probe* root2 = loose({40, 0.5f, 40}, 1);
    Probe* low = loose({-40, -40, -40}, 1);
    Probe* high = loose({40, 40, 40}, 1);
    Probe* mid = loose({30, 30, 30}, 0);
    for (Probe* p : {root1, low, high, root2, mid}) scene->add(p);
    std::vector<Instance*> order;
    Probe::s_onUpdate = [&](Probe& p) { order.push_back(&p); };
    scene->update();
    // The root's list front to back (last filed first), then child 0's subtree, then child 7's.
    const std::vector<Instance*> expected = {root2, root1, low, mid, high};
    EXPECT_EQ(order, expected);
    scene->draw();
    EXPECT_EQ(Probe::s_draws, 5);
}

// See-through kinds blend over what is behind them only when that is already drawn: every
// opaque instance comes first, wherever the octree files it, in octree order; then the blended
// ones, farthest from the camera (where the model-view matrix puts the eye) first.
TEST_F(SceneTest, BlendedKindsAreDrawnAfterEveryOpaqueOne) {
    Scene* scene = Scene::current();
    const auto probe = [](const Vector3D& at, float radius, bool blended) {
        Probe* p = loose(at, radius);
        p->getID().Set(OID("blended"), blended ? tulve::True : tulve::False);
        return p;
    };
    Probe* rootGlass = probe({0.5f, 40, 40}, 1, true);
    Probe* rootWall = probe({40, 0.5f, 40}, 1, false);
    Probe* lowGlass = probe({-40, -40, -40}, 1, true);
    Probe* lowWall = probe({-30, -30, -30}, 1, false);
    Probe* highWall = probe({40, 40, 40}, 1, false);
    for (Probe* p : {rootGlass, rootWall, lowGlass, lowWall, highWall}) scene->add(p);
    std::vector<Instance*> order;
    Probe::s_onDraw = [&](Probe& p) { order.push_back(&p); };
    const testsupport::GLContext gl(16, 16);
    ASSERT_TRUE(gl.ok()) << gl.error();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    scene->draw();
    EXPECT_EQ(order, (std::vector<Instance*>{rootWall, lowWall, highWall, lowGlass, rootGlass}));
    // The eye at (-40, -40, -36): the low glass is the nearer now.
    order.clear();
    glTranslatef(40, 40, 36);
    scene->draw();
    EXPECT_EQ(order, (std::vector<Instance*>{rootWall, lowWall, highWall, rootGlass, lowGlass}));
    glLoadIdentity();
}

TEST_F(SceneTest, EntriesSetWhileCurrentEnterAtOnce) {
    loadCurrent("live", "current(instances) = {(probes, {(first, {(x, 40), (y, 40), (z, 40), (radius, 1)})})};");
    log();
    run("qen(scenes)(live)(instances)(probes)(second) = {(x, -40), (y, -40), (z, -40), (radius, 1)};");
    EXPECT_EQ(Probe::s_built, 2);
    EXPECT_EQ(probe("second")->key(), keyOf({0, 0, 7, 0, 7}));
    EXPECT_EQ(log(), "");

    // A section arriving is said; one that is not registered is warned about, as when building.
    run("qen(scenes)(live)(instances)(more) = {};");
    EXPECT_EQ(log(), "@dev Scene: more section added\n@war more has not been registered\n");
    run("qen(scenes)(live)(instances)(probes2) = {(third, {(x, 1)})};");
    EXPECT_NE(log().find("probes2 has not been registered"), std::string::npos);

    // Replacing an entry files the new instance; the one it replaced stays where it was.
    Probe* first = probe("first");
    run("qen(scenes)(live)(instances)(probes)(first) = {(x, 0.5), (y, 0.5), (z, 0.5), (radius, 1)};");
    EXPECT_EQ(first->key(), keyOf({7, 7, 0, 7, 0}));
    EXPECT_EQ(probe("first")->key(), 1u);
    EXPECT_EQ(Probe::s_built, 3);
}

TEST_F(SceneTest, WholeSectionSetWhileCurrentIsFiled) {
    loadCurrent("live", "");
    log();
    run("qen(scenes)(live)(instances)(probes) = {(p, {(x, 40), (y, 40), (z, 40), (radius, 1)})};");
    EXPECT_EQ(log(), "@dev Scene: probes section added\n");
    ASSERT_NE(probe("p"), nullptr);
    EXPECT_EQ(probe("p")->key(), keyOf({7, 7, 0, 7, 0}));
}

TEST_F(SceneTest, EntriesOfAnUnregisteredSectionAreLeftOut) {
    loadCurrent("live", "current(instances) = {(markers, {})};");
    log();
    run("qen(scenes)(live)(instances)(markers)(flag) = {(x, 40)};");
    std::ostringstream expected;
    expected << "@war " << section("markers") << " has not been registered\n";
    EXPECT_EQ(log(), expected.str());
    EXPECT_EQ(Instance::s_map.Get(section("markers").Get(OID("flag"))), tulve::Null);
    // Registered later, the next entry is filed.
    Scene::regInstance<Marker>();
    run("qen(scenes)(live)(instances)(markers)(pole) = {(x, 40), (y, 40), (z, 40), (radius, 1)};");
    Marker* pole = Instance::get<Marker>(OID("pole"));
    ASSERT_NE(pole, nullptr);
    EXPECT_EQ(pole->key(), keyOf({7, 7, 0, 7, 0}));
}

TEST_F(SceneTest, SwitchingScenesDeletesTheOldScenesInstances) {
    Scene* one = loadCurrent("one", "current(instances) = {(probes, {(a, {(x, 40)}), (b, {(x, -40)})})};");
    const OID a = section("probes").Get(OID("a"));
    Marker* unfiled = Instance::create<Marker>();
    EXPECT_EQ(Probe::s_built, 2);
    log();

    Scene* two = loadCurrent("two", "");
    EXPECT_EQ(Scene::current(), two);
    const std::string text = log();
    EXPECT_NE(text.find("@dev Clearing Octree\n"), std::string::npos);
    EXPECT_EQ(Probe::s_deleted, 2);
    EXPECT_EQ(Instance::s_map.Get(a), tulve::Null);
    EXPECT_EQ(one->node(1), nullptr);
    // Never in the octree, so it survives.
    EXPECT_EQ(Instance::convert<Marker>(unfiled->getID()), unfiled);
    // The old scene no longer hears its sections.
    run("qen(scenes)(one)(instances)(probes)(c) = {(x, 1)};");
    EXPECT_EQ(Probe::s_built, 2);
    // An object of the old scene builds afresh.
    Probe* again = Instance::convert<Probe>(a);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Probe::s_built, 3);
    EXPECT_EQ(again->key(), 0u);

    // Back to the first scene: everything it lists is built and filed again.
    Scene::current(OID("one"));
    EXPECT_EQ(Scene::current(), one);
    EXPECT_EQ(Probe::s_built, 5); // b and c built; a was built above
    EXPECT_NE(again->key(), 0u);
}

TEST_F(SceneTest, AddAndRemoveKeepAnInstanceListedOnce) {
    Scene* scene = Scene::current();
    Probe* p = loose({40, 40, 40}, 1);
    scene->add(p);
    scene->add(p);
    EXPECT_EQ(listed(scene, p->key()), std::vector<Instance*>{p});
    const uint32_t key = p->key();
    scene->remove(p);
    EXPECT_EQ(p->key(), 0u);
    EXPECT_TRUE(listed(scene, key).empty());
    scene->remove(p); // not filed: nothing to do
    EXPECT_EQ(p->key(), 0u);
}

// An instance's update may run a script that files, files again, takes out or deletes
// instances of the same cell while the walk is on it: the walk still calls every instance that
// was listed when it began and is still listed, once, in their order; one filed meanwhile
// waits for the next frame, and the next update closes the gaps.
TEST_F(SceneTest, AWalkCallsEachListedInstanceOnceWhateverTheCallsChange) {
    enum Change { TAKE_OUT, FILE_NEW, FILE_AGAIN, DELETE };
    struct Case {
        const char* name;
        int changed; // which of p0..p4 the update of p2 changes; -1: a new probe
        Change change;
        std::vector<int> updated;   // which were updated, in order
        std::vector<int> nextFrame; // the root's list at the next frame, newest first; 5 is the new one
    };
    const Case cases[] = {
        {"takes out one still to come", 1, TAKE_OUT, {4, 3, 2, 0}, {4, 3, 2, 0}},
        {"takes out the one being updated", 2, TAKE_OUT, {4, 3, 2, 1, 0}, {4, 3, 1, 0}},
        {"takes out one already updated", 3, TAKE_OUT, {4, 3, 2, 1, 0}, {4, 2, 1, 0}},
        {"files a new one", -1, FILE_NEW, {4, 3, 2, 1, 0}, {5, 4, 3, 2, 1, 0}},
        {"files again one still to come", 1, FILE_AGAIN, {4, 3, 2, 0}, {1, 4, 3, 2, 0}},
        {"files again the one being updated", 2, FILE_AGAIN, {4, 3, 2, 1, 0}, {2, 4, 3, 1, 0}},
        {"deletes one still to come", 0, DELETE, {4, 3, 2, 1}, {4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = Scene::current();
        std::vector<Instance*> probes;
        // Each meets the root's middle planes, so that all five are listed at the root.
        for (int i = 0; i < 5; ++i) probes.push_back(loose({0.5f, 10.0f * static_cast<float>(i), 40}, 1));
        for (Instance* p : probes) scene->add(p);
        probes.push_back(loose({0.5f, -10, 40}, 1)); // the new one, not filed yet
        std::vector<Instance*> updated;
        Probe::s_onUpdate = [&](Probe& p) {
            updated.push_back(&p);
            if (&p != probes[2]) return;
            Instance* changed = probes[static_cast<size_t>(c.changed < 0 ? 5 : c.changed)];
            if (c.change == TAKE_OUT) scene->remove(changed);
            if (c.change == FILE_NEW || c.change == FILE_AGAIN) scene->add(changed);
            if (c.change == DELETE) {
                Instance::s_map.Set(changed->getID(), tulve::Null);
                delete changed;
            }
        };
        scene->update();
        std::vector<Instance*> expected;
        for (int i : c.updated) expected.push_back(probes[static_cast<size_t>(i)]);
        EXPECT_EQ(updated, expected);

        Probe::s_onUpdate = nullptr;
        scene->update();
        expected.clear();
        for (int i : c.nextFrame) expected.push_back(probes[static_cast<size_t>(i)]);
        EXPECT_EQ(listed(scene, 1), expected);
        EXPECT_EQ(scene->node(1)->instances, std::vector<Instance*>(expected.rbegin(), expected.rend()));
        EXPECT_EQ(scene->instanceCount(), static_cast<int>(expected.size()));
        Instance::destroyAll();
    }
}

// Drawing walks the same way: a draw that takes out an instance still to come leaves it undrawn.
TEST_F(SceneTest, ADrawThatTakesOutAnInstanceStillToComeLeavesItUndrawn) {
    Scene* scene = Scene::current();
    Probe* first = loose({0.5f, 0, 40}, 1);
    Probe* second = loose({0.5f, 10, 40}, 1);
    scene->add(first);
    scene->add(second); // newest: drawn first
    std::vector<Instance*> drawn;
    Probe::s_onDraw = [&](Probe& p) {
        drawn.push_back(&p);
        if (&p == second) scene->remove(first);
    };
    scene->draw();
    EXPECT_EQ(drawn, std::vector<Instance*>{second});
    EXPECT_EQ(scene->instanceCount(), 1);
}

// Clearing one cell deletes what it and the cells below it list, and its parent forgets it,
// so that the walks, queries and filings that follow never reach it.
TEST_F(SceneTest, ClearingACellTakesItOutOfItsParent) {
    loadCurrent("cells", R"(
current(instances) = {(probes, {
    (deep, {(x, 40), (y, 40), (z, 40), (radius, 1)}),
    (other, {(x, -40), (y, -40), (z, -40), (radius, 1)})
})};
)");
    Scene* scene = Scene::current();
    scene->update();
    ASSERT_EQ(probe("deep")->key(), keyOf({7, 7, 0, 7, 0}));
    const OID deep = section("probes").Get(OID("deep"));
    scene->clear(keyOf({7}));
    EXPECT_EQ(Probe::s_deleted, 1);
    EXPECT_EQ(Instance::s_map.Get(deep), tulve::Null);
    for (const uint32_t key : {keyOf({7}), keyOf({7, 7}), keyOf({7, 7, 0, 7, 0})}) EXPECT_EQ(scene->node(key), nullptr);
    EXPECT_EQ(scene->node(1)->child[7], nullptr);
    EXPECT_EQ(scene->node(1)->children, 1 << 0);
    scene->update();
    scene->draw();
    EXPECT_EQ(Probe::s_draws, 1);
    EXPECT_EQ(scene->instanceCount(), 1);
    // Filed where the cleared cells were, an instance gets new cells that the root reaches.
    Probe* again = loose({40, 40, 40}, 1);
    again->solid(true);
    scene->add(again);
    EXPECT_EQ(again->key(), keyOf({7, 7, 0, 7, 0}));
    ASSERT_NE(scene->node(again->key()), nullptr);
    EXPECT_EQ(scene->node(1)->child[7], scene->node(keyOf({7})));
    Collision hits[4];
    EXPECT_EQ(scene->colliding(loose({40, 40, 41}, 1), hits, 4), 1);
    EXPECT_EQ(hits[0].other, again);
}

TEST_F(SceneTest, ADeletedInstanceLeavesTheOctree) {
    Scene* scene = Scene::current();
    Probe* p = loose({0.5f, 40, 40}, 1);
    scene->add(p);
    ASSERT_EQ(listed(scene, 1).size(), 1u);
    Instance::destroyAll();
    EXPECT_TRUE(listed(scene, 1).empty());
    scene->update(); // nothing left to touch
}

TEST_F(SceneTest, SceneThatIsNotCurrentHasNoOctree) {
    Scene* other = Scene::create(OID("other"));
    EXPECT_EQ(other->node(1), nullptr);
    Probe* p = loose({40, 40, 40}, 1);
    other->add(p);
    EXPECT_EQ(p->key(), 0u);
    other->update();
    other->draw();
    EXPECT_EQ(Probe::s_draws, 0);
}

TEST_F(SceneTest, RandomMovesKeepEveryInstanceWhereInsertWouldPutIt) {
    Scene* scene = Scene::current();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-59, 59), size(0, 3);
    std::vector<Probe*> probes;
    for (int i = 0; i < 300; ++i) {
        Probe* p = loose({coordinate(random), coordinate(random), coordinate(random)}, size(random));
        scene->add(p);
        probes.push_back(p);
    }
    // Every node reachable from the root: keys and masks agree, and each lists exactly
    // the instances whose key it is.
    std::function<size_t(const Scene::Node&)> walk = [&](const Scene::Node& node) {
        size_t count = 0;
        for (const Instance* i : node.instances) {
            EXPECT_EQ(i->key(), node.key);
            ++count;
        }
        for (int i = 0; i < 8; ++i) {
            const Scene::Node* child = node.child[i];
            EXPECT_EQ(child != nullptr, (node.children & (1 << i)) != 0);
            if (!child) continue;
            EXPECT_EQ(child->key, node.key * 8 + static_cast<uint32_t>(i));
            EXPECT_EQ(scene->node(child->key), child);
            count += walk(*child);
        }
        return count;
    };
    for (int frame = 0; frame < 20; ++frame) {
        for (int m = 0; m < 30; ++m) {
            probes[random() % probes.size()]->position({coordinate(random), coordinate(random), coordinate(random)});
        }
        scene->update();
        ASSERT_EQ(walk(*scene->node(1)), probes.size()) << frame;
        for (Probe* p : probes) {
            EXPECT_FALSE(p->moved());
            const uint32_t key = p->key();
            scene->add(p);
            ASSERT_EQ(p->key(), key) << frame;
        }
    }
}

// However an instance moves, the update files it where it now stands, the cell it left goes
// when empty, and queries find it there and not where it was.
TEST_F(SceneTest, EveryWayOfMovingFilesTheInstanceWhereItNowStands) {
    const std::string a = "qen(scenes)(moving)(instances)(probes)(a)";
    const auto moveTo = [](Probe& p, float at) { p.position(Vector3D(at, at, at)); };
    const struct {
        const char* name;
        std::string script;
        std::function<void(Scene&, Probe&)> cpp;
        uint32_t key; // where a is filed after the update
        float at;     // where a stands then, on each axis
    } cases[] = {
        {"a script sets x, y and z", a + "(x) = -40; " + a + "(y) = -40; " + a + "(z) = -40;", nullptr,
         keyOf({0, 0, 7, 0, 7}), -40},
        {"a live definition follows a value that changes", "qen(scenes)(moving)(to) = -40;", nullptr,
         keyOf({0, 0, 7, 0, 7}), -40},
        {"its radius grows across the middle planes", a + "(radius) = 45;", nullptr, 1, 40},
        {"it moves to a cell under another parent", "", [&](Scene&, Probe& p) { moveTo(p, 20); },
         keyOf({7, 0, 7, 0, 7}), 20},
        {"it moves while out of the octree", "",
         [&](Scene& scene, Probe& p) {
             scene.remove(&p);
             moveTo(p, -40);
             scene.add(&p);
         },
         keyOf({0, 0, 7, 0, 7}), -40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = loadCurrent("moving", R"(
current(to) = 40;
current(instances) = {(probes, {
    (a, {(radius, 1), (solid, true)}),
    (b, {(x, -40), (y, -40), (z, -40), (radius, 1)})
})};
current(instances)(probes)(a)(x) = current(to);
current(instances)(probes)(a)(y) = current(to);
current(instances)(probes)(a)(z) = current(to);
)");
        scene->update();
        Probe* p = probe("a");
        const uint32_t was = keyOf({7, 7, 0, 7, 0});
        ASSERT_EQ(p->key(), was);
        Probe* query = loose({0, 0, 0}, 1);
        Collision out[2];
        ASSERT_EQ(scene->colliding(query, Vector3D(40, 40, 40), out, 2), 1);

        run(c.script.c_str());
        if (c.cpp) c.cpp(*scene, *p);
        scene->update();
        EXPECT_EQ(p->key(), c.key);
        const std::vector<Instance*> there = listed(scene, c.key);
        ASSERT_FALSE(there.empty());
        EXPECT_EQ(there.front(), p); // filed last
        EXPECT_EQ(std::count(there.begin(), there.end(), p), 1);
        EXPECT_FALSE(p->moved());
        // Nothing else was in the cells it left.
        EXPECT_EQ(scene->node(was), nullptr);
        EXPECT_EQ(scene->node(keyOf({7, 7})), nullptr);
        EXPECT_EQ(scene->colliding(query, Vector3D(c.at, c.at, c.at), out, 2), 1);
        EXPECT_EQ(out[0].other, p);
        if (c.key != 1) {
            EXPECT_EQ(scene->colliding(query, Vector3D(40, 40, 40), out, 2), 0);
        }
    }
}

// Moves, growing and shrinking spheres, instances taken out and put back and instances
// deleted, frame after frame: the update leaves no empty leaf cell, no mark and no flag, every
// cell's reach holds what it lists and what lies below it, and queries find exactly what
// testing every instance finds.
TEST_F(SceneTest, RandomChangesKeepTheOctreeWhatAFullWalkWouldLeave) {
    Scene* scene = Scene::current();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-59, 59), size(0, 4);
    std::vector<Probe*> probes;
    for (int i = 0; i < 200; ++i) {
        Probe* p = loose({coordinate(random), coordinate(random), coordinate(random)}, size(random));
        p->solid(true);
        scene->add(p);
        probes.push_back(p);
    }
    const auto holds = [](const qen::Bounds& outer, const qen::Bounds& inner) {
        return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
               outer.max.x >= inner.max.x && outer.max.y >= inner.max.y && outer.max.z >= inner.max.z;
    };
    std::function<void(const Scene::Node&)> check = [&](const Scene::Node& node) {
        EXPECT_FALSE(node.marked) << node.key;
        EXPECT_TRUE(!node.instances.empty() || node.children != 0 || node.key == 1) << node.key;
        for (const Instance* i : node.instances) {
            // The update closed every gap left by one taken out.
            ASSERT_NE(i, nullptr) << node.key;
            EXPECT_FALSE(i->moved());
            const Vector3D p = i->position();
            const float r = i->radius();
            qen::Bounds sphere;
            sphere.add(Vector3D(p.x - r, p.y - r, p.z - r), Vector3D(p.x + r, p.y + r, p.z + r));
            EXPECT_TRUE(holds(node.reach, sphere)) << node.key;
        }
        for (const Scene::Node* child : node.child) {
            if (!child) continue;
            EXPECT_TRUE(holds(node.reach, child->reach)) << child->key;
            check(*child);
        }
    };
    std::vector<Probe*> out;
    for (int frame = 0; frame < 30; ++frame) {
        for (int m = 0; m < 20; ++m) {
            Probe* p = probes[random() % probes.size()];
            switch (random() % 4) {
            case 0: p->position({coordinate(random), coordinate(random), coordinate(random)}); break;
            case 1: p->getID().Set(qen::ix::radius, OID(size(random))); break;
            case 2:
                scene->remove(p);
                out.push_back(p);
                break;
            default: p->move(Vector3D(1, -1, 0.5f));
            }
        }
        if (frame % 3 == 0) {
            for (Probe* p : out) scene->add(p);
            out.clear();
        }
        if (frame % 10 == 9) {
            Probe* gone = probes.back();
            probes.pop_back();
            out.erase(std::remove(out.begin(), out.end(), gone), out.end());
            qen::Instance::s_map.Set(gone->getID(), tulve::Null);
            delete gone;
        }
        scene->update();
        check(*scene->node(1));
        Collision hits[256];
        Collision record;
        const Vector3D at(coordinate(random), coordinate(random), coordinate(random));
        Probe* query = probes[static_cast<size_t>(frame) % probes.size()];
        int expected = 0;
        for (Probe* other : probes) {
            const bool filed = other->key() != 0;
            if (other != query && filed && scene->collide(*query, at, *other, record)) ++expected;
        }
        EXPECT_EQ(scene->colliding(query, at, hits, 256), expected) << frame;
    }
}
