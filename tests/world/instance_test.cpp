// Instances: the registry and its fall-backs, the places in the database, loading
// from script files, placement, angles and the rotation built from them.
#include <gtest/gtest.h>

#include <cmath>

#include "world_fixture.h"

using qen::Instance;
using qen::Vector2D;
using qen::Vector3D;
using tulve::OID;
using worldtest::Marker;
using worldtest::Probe;

namespace {

// Tolerance used by expectVector and expectQuaternion for every float comparison in the placement
// tests below.
const float EPS = 1e-5f;

// Every test starts with a current scene named cur whose probes section holds two objects: default
// with only x = 1, and rock at (2, 3, 4).
class InstanceTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Unregistered, so that defining probes files nothing and keeps the registry to the test.
        run("%using qen(scenes)(cur);\n"
            "current(instances)(probes) = {(default, {(x, 1)}), (rock, {(x, 2), (y, 3), (z, 4)})};");
        // log() returns what was logged and empties it, as the repeated warning check in the
        // fall-back test shows, so calling it here drops the setup's messages and each test
        // compares only its own.
        log();
    }
};

} // namespace

TEST_F(InstanceTest, LookupFollowsTheCurrentScene) {
    // lookup only reads the id stored under the name in the current scene's section, without
    // building an engine object, so it is compared with the section entry directly.
    EXPECT_EQ(Instance::lookup<Probe>(OID("rock")), section("probes").Get(OID("rock")));
    EXPECT_NE(Instance::lookup<Probe>(OID("rock")), tulve::Null);
    // Unlike get and convert, lookup has no fall-back: an unknown name, or a kind whose section is
    // absent, gives Null.
    EXPECT_EQ(Instance::lookup<Probe>(OID("nothing")), tulve::Null);
    EXPECT_EQ(Instance::lookup<Marker>(OID("rock")), tulve::Null); // no markers section
}

// get builds the engine object on first use and convert finds the same one by id; Probe::s_built
// counts constructions, so it stays 1 across all three calls.
TEST_F(InstanceTest, GetBuildsOnceAndConvertFindsTheSameObject) {
    Probe* rock = probe("rock");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->getID(), section("probes").Get(OID("rock")));
    EXPECT_EQ(probe("rock"), rock);
    EXPECT_EQ(Instance::convert<Probe>(rock->getID()), rock);
    EXPECT_EQ(Probe::s_built, 1);
    // The registry s_map is keyed by the object id and holds the built object as an Instance
    // pointer.
    EXPECT_EQ(Instance::s_map.Get(rock->getID()).toPointer(), static_cast<Instance*>(rock));
    EXPECT_EQ(log(), "");
}

// The warning comes on every call, but the second call reuses the default instance built by the
// first, so s_built stays 1.
TEST_F(InstanceTest, UndefinedNameWarnsEveryTimeAndFallsBackToDefault) {
    Probe* fallback = probe("boulder");
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->getID(), section("probes").Get(OID("default")));
    EXPECT_EQ(log(), "@war Undefined instance : 'boulder'\n");
    EXPECT_EQ(probe("boulder"), fallback);
    EXPECT_EQ(log(), "@war Undefined instance : 'boulder'\n");
    EXPECT_EQ(Probe::s_built, 1);
}

TEST_F(InstanceTest, NoDefaultGivesNoInstance) {
    // With no markers section there is no default either, so there are two warnings: the name
    // asked for, then 'default'.
    EXPECT_EQ(Instance::get<Marker>(OID("flag")), nullptr);
    EXPECT_EQ(log(), "@war Undefined instance : 'flag'\n@war Undefined instance : 'default'\n");
    // A null id is reported as null rather than as a quoted name before the same fall-back to
    // 'default' is tried.
    EXPECT_EQ(Instance::convert<Marker>(tulve::Null), nullptr);
    EXPECT_EQ(log(), "@war Undefined instance : null\n@war Undefined instance : 'default'\n");
}

TEST_F(InstanceTest, ConvertOfNullFallsBackToDefault) {
    Probe* fallback = Instance::convert<Probe>(tulve::Null);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->getID(), section("probes").Get(OID("default")));
    EXPECT_EQ(log(), "@war Undefined instance : null\n");
}

// The rock object is registered as a Probe, so asking for it as a Marker gives nullptr with a
// warning, while the Probe stays registered and is handed out again.
TEST_F(InstanceTest, AnObjectBuiltAsAnotherKindIsNotHandedOut) {
    Probe* rock = probe("rock");
    EXPECT_EQ(Instance::convert<Marker>(rock->getID()), nullptr);
    EXPECT_NE(log().find("was built as another kind"), std::string::npos);
    EXPECT_EQ(probe("rock"), rock);
}

// create allocates an object that no section names and logs it at debug level with its new id.
TEST_F(InstanceTest, CreateMakesAnUnlistedInstance) {
    Probe* made = Instance::create<Probe>();
    ASSERT_NE(made, nullptr);
    std::ostringstream expected;
    expected << "@dbg Creating instance : " << made->getID() << "\n";
    EXPECT_EQ(log(), expected.str());
    // Checks every key of the probes section, so the new id cannot be listed under any name.
    for (const OID& key : qen::attributeKeys(section("probes"))) EXPECT_NE(section("probes").Get(key), made->getID());
    EXPECT_EQ(Instance::convert<Probe>(made->getID()), made);
}

// define allocates a new object and enters it under the name, making the markers section on first
// use; a second define adds to that section instead of replacing it.
TEST_F(InstanceTest, DefineEntersANewObjectMakingTheSectionWhenMissing) {
    const OID flag = Instance::define<Marker>(OID("flag"));
    EXPECT_TRUE(flag.isAllocated());
    EXPECT_EQ(section("markers").Get(OID("flag")), flag);
    const OID pole = Instance::define<Marker>(OID("pole"));
    EXPECT_EQ(section("markers").Get(OID("flag")), flag); // the section was kept
    EXPECT_EQ(section("markers").Get(OID("pole")), pole);
    EXPECT_NE(pole, flag);
}

// load defines the name and then runs the script with current bound to the instance's object, so
// the file's assignments land on that object.
TEST_F(InstanceTest, LoadRunsTheFileOnTheInstanceObject) {
    write("crate.tvs", "current(x) = 7;\ncurrent(solid) = true;\n");
    Probe* crate = Instance::load<Probe>(OID("crate"), "crate.tvs");
    ASSERT_NE(crate, nullptr);
    // The probes section is not registered with the scene, which says so when the name is entered.
    std::ostringstream expected;
    // The scene's warning comes first because it is raised when the name is entered, before load
    // logs its own debug line.
    expected << "@war " << section("probes") << " has not been registered\n"
             << "@dbg Loading instance 'crate' from 'crate.tvs'\n";
    EXPECT_EQ(log(), expected.str());
    EXPECT_EQ(crate->getID(), section("probes").Get(OID("crate")));
    EXPECT_EQ(crate->get(qen::ix::x), OID(7));
    EXPECT_EQ(crate->get(qen::ix::solid), tulve::True);

    // A second load applies to the same object and hands back the same engine object.
    write("crate2.tvs", "current(y) = 8;\n");
    // The second file only adds y, so x from the first load is still 7.
    EXPECT_EQ(Instance::load<Probe>(OID("crate"), "crate2.tvs"), crate);
    EXPECT_EQ(crate->get(qen::ix::y), OID(8));
    EXPECT_EQ(crate->get(qen::ix::x), OID(7));
}

// A file that cannot be found still leaves the name defined and the instance built; every
// attribute of the object stays Null.
TEST_F(InstanceTest, LoadOfAMissingFileLeavesTheDefinedObject) {
    Probe* ghost = Instance::load<Probe>(OID("ghost"), "missing.tvs");
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->getID(), section("probes").Get(OID("ghost")));
    for (const OID& key : qen::attributeKeys(ghost->getID())) EXPECT_EQ(ghost->get(key), tulve::Null) << key;
}

// Placement ------------------------------------------------------------------

namespace {

// w defaults to 1 because position() and centre() give points.
void expectVector(const Vector3D& v, float x, float y, float z, float w = 1) {
    EXPECT_NEAR(v.x, x, EPS);
    EXPECT_NEAR(v.y, y, EPS);
    EXPECT_NEAR(v.z, z, EPS);
    EXPECT_NEAR(v.w, w, EPS);
}

void expectQuaternion(const qen::Quaternion& q, float x, float y, float z, float w) {
    EXPECT_NEAR(q.x, x, EPS);
    EXPECT_NEAR(q.y, y, EPS);
    EXPECT_NEAR(q.z, z, EPS);
    EXPECT_NEAR(q.w, w, EPS);
}

const float PI = 3.14159265358979f;
// sin 45° and cos 45°, the components of a quarter-turn quaternion.
const float H = std::sqrt(0.5f);

} // namespace

// Positions written from floats are stored as floats; a 2D position sets z to the integer 0.
TEST_F(InstanceTest, PositionReadsAndWritesTheAttributes) {
    Probe* rock = probe("rock");
    expectVector(rock->position(), 2, 3, 4);
    rock->position(Vector3D(1.5f, -2, 8));
    EXPECT_TRUE(rock->get(qen::ix::x).isFloat());
    EXPECT_TRUE(rock->get(qen::ix::z).isFloat());
    expectVector(rock->position(), 1.5f, -2, 8);
    rock->position(Vector2D(5, 6));
    EXPECT_EQ(rock->get(qen::ix::z), OID(0));
    EXPECT_TRUE(rock->get(qen::ix::z).isInt());
    rock->move(Vector3D(1, 1, 1));
    // move adds the offset: (5, 6, 0) + (1, 1, 1) = (6, 7, 1), and the following 2D move leaves z
    // at 1.
    expectVector(rock->position(), 6, 7, 1);
    rock->move(Vector2D(-6, -7));
    expectVector(rock->position(), 0, 0, 1);
    // An object with no position is at the origin.
    expectVector(probe("default")->position(), 1, 0, 0);
}

TEST_F(InstanceTest, AngleSetsTheAttributesAndBuildsPitchYawRoll) {
    struct Case {
        Vector3D angles;
        float x, y, z, w;
    } cases[] = {
        {{0, 0, 0}, 0, 0, 0, 1},
        {{PI / 2, 0, 0}, H, 0, 0, H},
        {{0, PI / 2, 0}, 0, H, 0, H},
        {{0, 0, PI / 2}, 0, 0, H, H},
        // Qx · Qy (the other order gives z = -0.5) and Qy · Qz (the other order gives x = -0.5).
        {{PI / 2, PI / 2, 0}, 0.5f, 0.5f, 0.5f, 0.5f},
        {{0, PI / 2, PI / 2}, 0.5f, 0.5f, 0.5f, 0.5f},
        {{PI / 2, PI / 2, PI / 2}, H, 0, H, 0},
    };
    // For each case angle() stores the three angles, rebuilds the quaternion, reads back
    // unchanged, and stores roll as a float.
    Probe* rock = probe("rock");
    for (const Case& c : cases) {
        rock->angle(c.angles);
        expectQuaternion(rock->quat(), c.x, c.y, c.z, c.w);
        expectVector(rock->angle(), c.angles.x, c.angles.y, c.angles.z);
        EXPECT_TRUE(rock->get(qen::ix::roll).isFloat());
    }
}

// rotate(float) adds to roll: 2 + 0.5 = 2.5; the vector form adds to each angle, so roll becomes
// 2.5 - 0.5 = 2.
TEST_F(InstanceTest, RotateAddsToTheAngles) {
    run("qen(scenes)(cur)(instances)(probes)(rock)(pitch) = 1;\n"
        "qen(scenes)(cur)(instances)(probes)(rock)(roll) = 2;");
    Probe* rock = probe("rock");
    rock->rotate(0.5f);
    expectVector(rock->angle(), 0, 0, 2.5f);
    rock->rotate(Vector3D(0.25f, 0.5f, -0.5f));
    expectVector(rock->angle(), 0.25f, 0.5f, 2);
    // angle(float) sets roll alone, and a half turn about z gives (0, 0, sin(PI/2), cos(PI/2)) =
    // (0, 0, 1, 0).
    rock->angle(PI);
    expectVector(rock->angle(), 0, 0, PI);
    expectQuaternion(rock->quat(), 0, 0, 1, 0);
}

// quat() replaces the stored rotation but leaves the angle attributes as they were.
TEST_F(InstanceTest, QuatReplacesTheRotationOnly) {
    Probe* rock = probe("rock");
    rock->angle(Vector3D(0.1f, 0.2f, 0.3f));
    rock->quat(qen::Quaternion(0, 0, H, H));
    expectQuaternion(rock->quat(), 0, 0, H, H);
    expectVector(rock->angle(), 0.1f, 0.2f, 0.3f);
}

// Angles set from a script, before or after the instance is built, give the rotation angle()
// gives; a rotation set by quat() holds until an angle changes again, not when x does.
TEST_F(InstanceTest, AnglesSetFromAScriptRotateTheInstanceAsAngleDoes) {
    // For each case the instance is built first, then the whole object is replaced by the script,
    // so a fresh instance is built on angles already set.
    const Vector3D cases[] = {{0, 0.6f, 0}, {PI / 2, 0, 0}, {0.1f, 0.2f, 0.3f}, {PI / 2, PI / 2, PI / 2}};
    for (const Vector3D& a : cases) {
        const std::string angles = "(pitch, " + std::to_string(a.x) + "), (yaw, " + std::to_string(a.y) +
                                   "), (roll, " + std::to_string(a.z) + ")";
        SCOPED_TRACE(angles);
        Probe* built = probe("rock");
        run(("qen(scenes)(cur)(instances)(probes)(rock) = {" + angles + "};").c_str());
        Probe* rock = probe("rock");
        ASSERT_NE(rock, built) << "a new object, so a new instance built on angles already set";
        // A reference instance turned by angle() with the stored values gives the expected
        // quaternion; reading the values back from the object means the rounding of to_string
        // cannot cause a mismatch.
        Probe* reference = Instance::create<Probe>();
        reference->angle(Vector3D(static_cast<float>(rock->get(qen::ix::pitch)), static_cast<float>(rock->get(qen::ix::yaw)),
                                  static_cast<float>(rock->get(qen::ix::roll))));
        const qen::Quaternion& want = reference->quat();
        expectQuaternion(rock->quat(), want.x, want.y, want.z, want.w);
        // Changed one at a time on a built instance.
        run("qen(scenes)(cur)(instances)(probes)(rock)(yaw) = 0;");
        // Setting yaw alone on a built instance rebuilds the rotation from pitch, zero and roll.
        const qen::Quaternion noYaw = qen::Quaternion::fromAngles(a.x, 0, a.z);
        expectQuaternion(rock->quat(), noYaw.x, noYaw.y, noYaw.z, noYaw.w);
    }
    Probe* rock = probe("rock");
    // A rotation set directly survives a change of x, but setting pitch and roll to 0 (yaw is
    // already 0 from the last case) rebuilds it as the identity.
    rock->quat(qen::Quaternion(0, 0, H, H));
    run("qen(scenes)(cur)(instances)(probes)(rock)(x) = 3;");
    expectQuaternion(rock->quat(), 0, 0, H, H);
    run("qen(scenes)(cur)(instances)(probes)(rock)(pitch) = 0; qen(scenes)(cur)(instances)(probes)(rock)(roll) = 0;");
    expectQuaternion(rock->quat(), 0, 0, 0, 1);
}

TEST_F(InstanceTest, MoveRelAndCentreWorkInTheInstancesFrame) {
    Probe* rock = probe("rock");
    // With roll PI/2 the conjugate turns (1, 0, 0) into (0, -1, 0): (2, 3, 4) becomes (2, 2, 4),
    // and (0, 2) turns into (2, 0), giving (4, 2, 4).
    rock->angle(PI / 2); // a quarter turn of roll
    // The offset turns by the conjugate of the rotation: (1, 0, 0) becomes (0, -1, 0).
    rock->moveRel(Vector3D(1, 0, 0));
    expectVector(rock->position(), 2, 2, 4);
    rock->moveRel(Vector2D(0, 2));
    expectVector(rock->position(), 4, 2, 4);
    // centre is the position plus the sphere offset turned the same way: (1, 0, 0) becomes (0, -1,
    // 0), giving (4, 1, 4); with no turn the offset is added as is, giving (5, 2, 4).
    rock->sphereOffset(Vector3D(1, 0, 0));
    expectVector(rock->centre(), 4, 1, 4);
    rock->angle(0.0f);
    expectVector(rock->centre(), 5, 2, 4);
}

TEST_F(InstanceTest, ScriptChangesReachTheInstance) {
    // A freshly created instance starts unmoved with both radii at 0.
    Probe* fresh = Instance::create<Probe>();
    EXPECT_FALSE(fresh->moved());
    EXPECT_EQ(fresh->sphereRadius(), 0);
    EXPECT_EQ(fresh->radius(), 0);

    struct Case {
        const char* attribute;
        bool moves;
    } cases[] = {{"x", true}, {"y", true}, {"z", true}, {"pitch", true}, {"yaw", true}, {"roll", true},
                 {"radius", true}, {"solid", false}, {"colour", false}}; // a new radius is filed again too
    // Each case clears the flag and sets one attribute to 7; position, angles and radius set
    // moved, solid and colour do not.
    for (const Case& c : cases) {
        Probe* rock = probe("rock");
        rock->clearMoved();
        run(("qen(scenes)(cur)(instances)(probes)(rock)(" + std::string(c.attribute) + ") = 7;").c_str());
        EXPECT_EQ(rock->moved(), c.moves) << c.attribute;
    }
    // The angles set by the script turned it, as angle() would have.
    const qen::Quaternion turned = qen::Quaternion::fromAngles(7, 7, 7);
    expectQuaternion(probe("rock")->quat(), turned.x, turned.y, turned.z, turned.w);
    EXPECT_EQ(probe("rock")->sphereRadius(), 7);
    EXPECT_EQ(probe("rock")->radius(), 7);
}

TEST_F(InstanceTest, AttributesSetBeforeConstructionNotifyAtOnce) {
    // The ball instance is built on an object already holding x and radius, so it reports moved
    // and takes the radius at construction.
    run("qen(scenes)(cur)(instances)(probes)(ball) = {(x, 1), (radius, 2.5)};");
    Probe* ball = probe("ball");
    EXPECT_TRUE(ball->moved());
    EXPECT_EQ(ball->sphereRadius(), 2.5f);
}

// mode() and solid() write attributes read back by get; set writes one by name.
TEST_F(InstanceTest, ModeAndSolidSetTheirAttributes) {
    Probe* rock = probe("rock");
    rock->mode(2);
    rock->solid(true);
    EXPECT_EQ(rock->get(OID("mode")), OID(2));
    EXPECT_EQ(rock->get(qen::ix::solid), tulve::True);
    rock->set(OID("mode"), OID(1));
    EXPECT_EQ(rock->get(OID("mode")), OID(1));
}

// destroyAll deletes both built instances and clears the registry; the script's change to rock
// builds nothing, and the next probe("rock") builds a third instance.
TEST_F(InstanceTest, DestroyAllDeletesEveryInstanceAndEmptiesTheRegistry) {
    const OID rock = probe("rock")->getID();
    probe("default");
    Instance::destroyAll();
    EXPECT_EQ(Probe::s_deleted, 2);
    EXPECT_EQ(Instance::s_map.Get(rock), tulve::Null);
    // A deleted instance no longer hears its object.
    run("qen(scenes)(cur)(instances)(probes)(rock)(x) = 9;");
    EXPECT_EQ(Probe::s_built, 2);
    probe("rock");
    EXPECT_EQ(Probe::s_built, 3);
}
