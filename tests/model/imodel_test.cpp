// Model instances in a scene: playing named animations on a fixed clock, posing the skeleton
// and skinning the meshes, switching animations by script and by the next chain, and the
// bounds taken from the model at the instance's scale.
#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <utility>

#include "model_fixture.h"
#include "src/engine/subsystems.h"
#include "src/engine/game.h"
#include "src/model/imodel.h"
#include "src/world/instance.h"
#include "src/world/scene.h"

using modeltest::ModelTest;
using modeltest::Ms3dWriter;
using qen::IModel;
using qen::Matrix;
using qen::Vector3D;
using testsupport::Ms3dTriangle;
using tulve::Null;
using tulve::OID;

namespace {

const float HALF_PI = 1.5707963f;
const float ROOT_HALF = 0.70710678f;

// Two joints at 10 frames a second over frames 0 to 10: "hips" at the origin rises from y 0 to
// y 10; "arm", one to the right of it, turns a quarter about z. A third, "tail", has no keys.
// One triangle: vertex 0 on the arm at (2, 0, 0) with its normal along x, vertex 1 on no joint at
// (0, 1, 0), vertex 2 on the tail at (0, 0, 1).
Ms3dWriter skeleton() {
    Ms3dWriter w;
    w.vertices = {{2, 0, 0, 1}, {0, 1, 0, -1}, {0, 0, 1, 2}};
    Ms3dTriangle t;
    t.vertices = {0, 1, 2};
    t.normals[0] = {1, 0, 0};
    t.s = {0.25f, 0.5f, 0.75f};
    w.triangles = {t};
    w.groups = {{{0}, 0}};
    w.materials = {{"paint", {}, {1, 0, 0, 1}, {}, 0, ""}};
    w.fps = 10;
    w.frames = 10;
    w.joints = {{"hips", "", {}, {}, {{0, {}}, {1, {}}}, {{0, {}}, {1, {0, 10, 0}}}},
                {"arm", "hips", {}, {1, 0, 0}, {{0, {}}, {1, {0, 0, HALF_PI}}}, {{0, {}}, {1, {}}}},
                {"tail", "hips", {}, {0, 0, 1}}};
    return w;
}

// Animation descriptions by name, as a script adds them to a model.
using Animations = std::initializer_list<std::pair<const char*, const char*>>;

class IModelTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        qen::Subsystems::initialiseScenes();
        qen::Instance::initialise();
        clock(0);
    }
    void TearDown() override {
        qen::Registry<qen::Scene>::destroyAll(qen::Scene::s_map);
        qen::Instance::finalise();
        clock(0);
        ModelTest::TearDown();
    }

    static void clock(double seconds) { qen::Game::s_time = seconds; }

    // The skeleton loaded as QEN.models.m with the named animations added by script, and the
    // instance "hero" placed by a scene script with the given attributes.
    IModel* place(Animations animations, const std::string& attributes) {
        load(skeleton());
        for (const auto& [name, description] : animations) {
            run((std::string("qen(models)(m)(animations)(") + name + ") = " + description + ";").c_str());
        }
        run(("qen(scenes)(cur)(instances)(models) = {(hero, {(model, qen(models)(m))" + attributes + "})};")
                .c_str());
        return qen::Instance::get<IModel>(OID("hero"));
    }
    // The scene's update at the given time.
    static void updateAt(double seconds) {
        clock(seconds);
        qen::Scene::current()->update();
    }
    static OID hero() { return qen::Instance::lookup<IModel>(OID("hero")); }
    // Vertex j of the hero's skinned copy of mesh 0.
    static Vector3D skinned(int j) {
        const qen::Mesh* mesh = qen::Resource::get<qen::Mesh>(hero().Get(qen::ix::transformed), OID(0));
        const qen::Vertex& v = mesh->vertices()[j];
        return {v.x, v.y, v.z};
    }
};

// The ranges the script gives: 10 to 20 forwards, 20 to 10 backwards, with and without a loop.
const Animations RANGES = {{"walk", "{(start, 10), (end, 20), (loop, true)}"},
                           {"back", "{(start, 20), (end, 10), (loop, true)}"},
                           {"once", "{(start, 10), (end, 20), (loop, false)}"},
                           {"down", "{(start, 20), (end, 10)}"}};

TEST_F(IModelTest, TheFrameFollowsTheClockFromTheAnimationsStart) {
    const struct {
        const char* animation;
        double seconds;
        float frame;
    } cases[] = {
        {"walk", 0.5, 15}, {"walk", 1.2, 12}, {"walk", 3.75, 17.5}, {"back", 0.5, 15}, {"back", 1.3, 17},
        {"once", 0.5, 15}, {"once", 1.5, 20}, {"down", 0.25, 17.5}, {"down", 4, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.animation) + " after " + std::to_string(c.seconds) + " s");
        clock(2);
        IModel* m = place(RANGES, std::string(", (animated, true), (fps, 10), (animation, ") + c.animation + ")");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->currentFrame(), c.animation[0] == 'w' || c.animation[0] == 'o' ? 10 : 20) << "starts at start";
        updateAt(2 + c.seconds);
        EXPECT_NEAR(m->currentFrame(), c.frame, 1e-3f);
        TearDown();
        SetUp();
    }
}

TEST_F(IModelTest, AnInstanceThatIsNotAnimatedKeepsItsFrameAndSkinsNothing) {
    IModel* m = place(RANGES, ", (animated, false), (fps, 10), (animation, walk)");
    updateAt(0.5);
    EXPECT_EQ(m->currentFrame(), 10);
    EXPECT_EQ(hero().Get(qen::ix::transformed), Null);
}

// The skeleton's file runs at 10 frames a second; an instance's own rate wins over it.
TEST_F(IModelTest, NamingAnAnimationPlaysItAtTheModelsRateUnlessTheInstanceGivesOne) {
    const struct {
        const char* attributes;
        float frame; // half a second after the start of walk, from frame 10
    } cases[] = {{", (animation, walk)", 15}, {", (fps, 4), (animation, walk)", 12}, {", (animation, walk), (fps, 4)", 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        IModel* m = place(RANGES, c.attributes);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(hero().Get(qen::ix::animated), tulve::True);
        updateAt(0.5);
        EXPECT_NEAR(m->currentFrame(), c.frame, 1e-3f);
        EXPECT_NE(hero().Get(qen::ix::transformed), Null) << "the meshes are skinned";
        TearDown();
        SetUp();
    }
    ASSERT_NE(place(RANGES, ", (animation, nosuch)"), nullptr);
    EXPECT_EQ(hero().Get(qen::ix::animated), Null) << "a name the model does not hold plays nothing";
    updateAt(0.5);
    EXPECT_EQ(hero().Get(qen::ix::transformed), Null);
}

TEST_F(IModelTest, AScriptSwitchingTheAnimationRestartsAtItsStartFromThatMoment) {
    IModel* m = place(RANGES, ", (animated, true), (fps, 10), (animation, walk)");
    updateAt(0.3);
    clock(1);
    run("qen(scenes)(cur)(instances)(models)(hero)(animation) = back;");
    EXPECT_EQ(m->currentFrame(), 20);
    updateAt(1.25);
    EXPECT_NEAR(m->currentFrame(), 17.5f, 1e-4f);
}

TEST_F(IModelTest, ANonLoopingAnimationHandsOverToItsNext) {
    IModel* m = place({{"jump", "{(start, 0), (end, 4), (next, land)}"}, {"land", "{(start, 30), (end, 40), (next, land)}"}},
                      ", (animated, true), (fps, 10), (animation, jump)");
    updateAt(0.3);
    EXPECT_NEAR(m->currentFrame(), 3, 1e-4f);
    updateAt(0.5);
    EXPECT_EQ(m->animation(), OID("land"));
    EXPECT_EQ(m->currentFrame(), 30) << "the new animation starts on its first frame";
    updateAt(0.9);
    EXPECT_NEAR(m->currentFrame(), 34, 1e-4f) << "timed from the switch";
    updateAt(1.6);
    EXPECT_EQ(m->currentFrame(), 30) << "an animation that names itself as next starts again";
    updateAt(1.7);
    EXPECT_NEAR(m->currentFrame(), 31, 1e-4f);
}

TEST_F(IModelTest, JumpingPlaysOnFromTheFrameJumpedTo) {
    IModel* m = place(RANGES, ", (animated, true), (fps, 10), (animation, once)");
    clock(3);
    m->frame(5);
    EXPECT_EQ(m->currentFrame(), 15);
    EXPECT_EQ(m->frame(), 5);
    updateAt(3.2);
    EXPECT_NEAR(m->currentFrame(), 17, 1e-4f);
    m->calcFrame(12);
    EXPECT_EQ(m->currentFrame(), 12);
    EXPECT_EQ(m->frame(), 2);
}

TEST_F(IModelTest, ALoopOfNoLengthStaysOnItsFrame) {
    IModel* m = place({{"still", "{(start, 4), (end, 4), (loop, true)}"}}, ", (animated, true), (fps, 10), (animation, still)");
    updateAt(100);
    EXPECT_EQ(m->currentFrame(), 4);
}

TEST_F(IModelTest, ALoopLongAfterItsStartStillLandsInsideTheRange) {
    IModel* m = place({{"short", "{(start, 0), (end, 1), (loop, true)}"}}, ", (animated, true), (fps, 1000), (animation, short)");
    updateAt(500000.25);
    EXPECT_GE(m->currentFrame(), 0);
    EXPECT_LE(m->currentFrame(), 1);
}

// At frame 5 of the file's animation: the hips have risen 5, the arm turned an eighth about z.
TEST_F(IModelTest, BonesArePosedDownTheHierarchyAndTheSkinFollowsThem) {
    IModel* m = place({}, ", (animated, true), (fps, 10), (animation, default)");
    updateAt(0.5);
    ASSERT_EQ(m->currentFrame(), 5);
    const Matrix* arm = m->boneMatrix(1);
    ASSERT_NE(arm, nullptr);
    // T(0,5,0) · T(1,0,0) · Rz(45°) · T(-1,0,0), the last undoing the bind pose.
    const float expected[16] = {ROOT_HALF, ROOT_HALF, 0, 0, -ROOT_HALF, ROOT_HALF, 0, 0,
                                0,         0,         1, 0, 1 - ROOT_HALF, 5 - ROOT_HALF, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR((*arm)[i], expected[i], 1e-5f) << "arm element " << i;
    modeltest::expectNear(skinned(0), 1 + ROOT_HALF, 5 + ROOT_HALF, 0, "on the arm");
    modeltest::expectNear(skinned(1), 0, 1, 0, "on no joint");
    modeltest::expectNear(skinned(2), 0, 5, 1, "the tail keeps its bind pose under the risen hips");
    const qen::Vertex& v = qen::Resource::get<qen::Mesh>(hero().Get(qen::ix::transformed), OID(0))->vertices()[1];
    EXPECT_EQ(v.u, 0.5f) << "texture coordinates are copied";
    EXPECT_EQ(v.nz, 1) << "a normal on no joint is kept";
    const qen::Vertex& onArm = qen::Resource::get<qen::Mesh>(hero().Get(qen::ix::transformed), OID(0))->vertices()[0];
    modeltest::expectNear({onArm.nx, onArm.ny, onArm.nz}, ROOT_HALF, ROOT_HALF, 0, "a normal turns with its bone");
    EXPECT_EQ(v.tx, 0) << "tangents stay zero";
    EXPECT_EQ(log().find("null"), std::string::npos) << log();
}

TEST_F(IModelTest, TheSkinnedCopyIsMadeOnceWithTheSourcesMaterial) {
    place({{"pose", "{(start, 0), (end, 10)}"}}, ", (animated, true), (fps, 10), (animation, pose)");
    updateAt(0.1);
    const OID copy = hero().Get(qen::ix::transformed).Get(OID(0));
    ASSERT_NE(copy, Null);
    EXPECT_EQ(copy.Get(qen::ix::material), at({qen::ix::materials, OID("paint")}));
    updateAt(1);
    EXPECT_EQ(hero().Get(qen::ix::transformed).Get(OID(0)), copy);
    modeltest::expectNear(skinned(0), 1, 11, 0, "the arm at a quarter turn, the hips at 10");
}

TEST_F(IModelTest, TwoEqualRotationKeysHoldThatRotationBetweenThem) {
    Ms3dWriter w = skeleton();
    w.joints[1].rotations = {{0, {0, 0, HALF_PI}}, {1, {0, 0, HALF_PI}}};
    w.write("m.ms3d");
    rename("m.ms3d");
    load("m.ms3d");
    run("qen(scenes)(cur)(instances)(models) = {(hero, {(model, qen(models)(m)), (animated, true), (fps, 10),"
        " (animation, default)})};");
    updateAt(0.3);
    modeltest::expectNear(skinned(0), 1, 4, 0, "a quarter turn, hips at 3");
}

TEST_F(IModelTest, ATrackWithoutRotationOrPositionKeysSaysSoAndLeavesThatPartOut) {
    Ms3dWriter w = skeleton();
    w.joints[1].rotations.clear();
    w.joints[0].positions.clear();
    load(w);
    run("qen(scenes)(cur)(instances)(models) = {(hero, {(model, qen(models)(m)), (animated, true), (fps, 10),"
        " (animation, default)})};");
    qen::cout.str("");
    updateAt(0.5);
    EXPECT_NE(log().find("@err Error: null rotation keys\n"), std::string::npos) << log();
    EXPECT_NE(log().find("@err Error: null position keys\n"), std::string::npos) << log();
    modeltest::expectNear(skinned(0), 2, 0, 0, "no rise, no turn");
}

TEST_F(IModelTest, SettingTheModelInCodePlaysItsOwnAnimationAtItsOwnRate) {
    load(skeleton());
    run("qen(scenes)(cur)(instances)(models) = {(hero, {(mode, 1)})};");
    IModel* m = qen::Instance::get<IModel>(OID("hero"));
    m->model(qen::Resource::get<qen::Model>(OID("m")));
    EXPECT_EQ(hero().Get(qen::ix::animated), tulve::True);
    EXPECT_EQ(static_cast<float>(hero().Get(qen::ix::fps)), 10);
    EXPECT_EQ(m->animation(), OID("default"));
    EXPECT_EQ(hero().Get(OID("mode")), OID(0)) << "the bounds become a sphere";
    EXPECT_NE(hero().Get(qen::ix::transformed), Null);
    updateAt(0.2);
    EXPECT_NEAR(m->currentFrame(), 2, 1e-5f);
    m->model(nullptr);
    EXPECT_EQ(m->animation(), OID("default")) << "no model changes nothing";
}

// A model instance that shows its bounds, filed under a section of its own.
class Bounded : public IModel {
public:
    using IModel::IModel;
    static OID location() { return OID("bounded"); }
    static qen::Instance* construct(const OID& object) { return convert<Bounded>(object); }
    Vector3D low() const { return m_min; }
    Vector3D high() const { return m_max; }
    Vector3D offset() const { return m_centre; }
    float reach() const { return m_radius; }
};

// The skeleton's triangle spans x 0..2, y 0..1, z 0..1; its sphere is centred at (1, 0.5, 0.5)
// with radius √1.5.
TEST_F(IModelTest, BoundsAreTheModelsAtTheInstancesScale) {
    qen::Scene::regInstance<Bounded>();
    load(skeleton());
    run("qen(scenes)(cur)(instances)(bounded) = {(box, {(model, qen(models)(m)), (mode, 1), (sx, 2), (sy, 1), (sz, 3)}),"
        " (ball, {(model, qen(models)(m)), (sx, 0.5), (sy, 4), (sz, 1)}), (plain, {(model, qen(models)(m))})};");
    const Bounded* box = qen::Instance::get<Bounded>(OID("box"));
    modeltest::expectNear(box->scale(), 2, 1, 3, "a given scale is kept");
    modeltest::expectNear(box->low(), 0, 0, 0, "box");
    modeltest::expectNear(box->high(), 4, 1, 3, "box twice as wide");
    const Bounded* ball = qen::Instance::get<Bounded>(OID("ball"));
    modeltest::expectNear(ball->offset(), 0.5f, 2, 0.5f, "sphere centre");
    EXPECT_NEAR(ball->reach(), 4 * std::sqrt(1.5f), 1e-5f) << "the radius grows by the largest factor";
    Bounded* plain = qen::Instance::get<Bounded>(OID("plain"));
    modeltest::expectNear(plain->scale(), 1, 1, 1, "an instance without sx is at scale 1");
    EXPECT_NEAR(plain->reach(), std::sqrt(1.5f), 1e-5f);
    run("qen(scenes)(cur)(instances)(bounded)(plain)(sy) = 10;");
    EXPECT_NEAR(plain->reach(), 10 * std::sqrt(1.5f), 1e-5f) << "a change of scale changes the bounds";
    run("qen(models)(m)(flipped) = true;");
    plain->setup();
    modeltest::expectNear(plain->offset(), -1, 5, 0.5f, "a flipped model's sphere is mirrored in x");
}

} // namespace

// The times a file is opened, counted by the kernel while the watch lives.
class OpenCount {
public:
    explicit OpenCount(const std::string& path) : m_fd(inotify_init1(IN_NONBLOCK)) {
        // Closes are watched too: the kernel merges an event into an equal one queued just before.
        inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE);
    }
    ~OpenCount() { close(m_fd); }
    int opens() const {
        alignas(inotify_event) char buffer[4096];
        int n = 0;
        for (ssize_t got; (got = read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                n += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
        }
        return n;
    }

private:
    int m_fd;
};

// Building the instance builds its model, whose watches run queued database work that asks
// for the model and the instance again: each is still built once, and the bounds are the
// loaded model's at the instance's scale.
TEST_F(IModelTest, AModelAddedByAScriptIsReadAndBuiltOnce) {
    qen::Scene::regInstance<Bounded>();
    const char* const attributes[] = {
        "(model, qen(models)(m))",
        "(model, qen(models)(m)), (sx, 2)",
        "(mode, 0), (model, qen(models)(m)), (sy, 2)",
        "(sz, 2), (animated, true), (model, qen(models)(m)), (animation, default)",
    };
    for (const char* a : attributes) {
        SCOPED_TRACE(a);
        skeleton().write("m.ms3d");
        const OpenCount file("m.ms3d");
        run("qen(models)(m) = {(filename, \"m.ms3d\")};");
        run((std::string("qen(scenes)(cur)(instances)(bounded) = {(hero, {") + a + "})};").c_str());
        Bounded* hero = qen::Instance::get<Bounded>(OID("hero"));
        ASSERT_NE(hero, nullptr);
        updateAt(0.1);
        EXPECT_EQ(file.opens(), 1);
        EXPECT_EQ(hero->model()->meshes(), 1);
        EXPECT_EQ(at({qen::ix::meshes, OID(1)}), Null) << "the meshes are listed once";
        EXPECT_EQ(qen::Instance::get<Bounded>(OID("hero")), hero);
        EXPECT_EQ(qen::Resource::get<qen::Model>(OID("m")), hero->model());
        // Without sx the instance starts at scale 1 on every axis.
        const float grown = std::string(a).find("(sx, 2)") == std::string::npos ? 1 : 2;
        EXPECT_NEAR(hero->reach(), grown * std::sqrt(1.5f), 1e-5f);
        TearDown();
        SetUp();
    }
}

// A skinned triangle whose first vertex alone is weighted to a bone that rises 5 over 10 frames.
TEST_F(IModelTest, SkinnedVerticesThatNoBoneWeighsKeepTheirPlace) {
    const std::string identity = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;";
    std::ofstream("lift.x", std::ios::binary)
        << "xof 0303txt 0032\nFrame Bone {\n FrameTransformMatrix {\n  " << identity << "\n }\n}\n"
        << "Mesh Tri {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,1,2;;\n XSkinMeshHeader {\n  1;\n  1;\n  1;\n }\n"
        << " SkinWeights {\n  \"Bone\";\n  1;\n  0;\n  1.0;\n  " << identity << "\n }\n}\n"
        << "AnimationSet Lift {\n Animation {\n  {Bone}\n  AnimationKey {\n   0;\n   2;\n   0;4;1,0,0,0;;,\n"
        << "   10;4;1,0,0,0;;;\n  }\n  AnimationKey {\n   2;\n   2;\n   0;3;0,0,0;;,\n   10;3;0,5,0;;;\n  }\n }\n}\n";
    run("qen(models)(m) = {(filename, \"lift.x\")};");
    run("qen(scenes)(cur)(instances)(models) = {(hero, {(model, qen(models)(m)), (animated, true), (fps, 10),"
        " (animation, Lift)})};");
    updateAt(0.5);
    modeltest::expectNear(skinned(0), 0, 2.5f, 0, "the weighted vertex rises with its bone");
    modeltest::expectNear(skinned(1), 0, 1, 0, "unweighted");
    modeltest::expectNear(skinned(2), 1, 0, 0, "unweighted");
}
