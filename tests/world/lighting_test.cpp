// Global light settings and scene lights on a real GL context, read back with glGet.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "src/world/ilight.h"
#include "src/world/lighting.h"
#include "view_fixture.h"

using qen::ILight;
using qen::Lighting;
using tulve::OID;

namespace {

using Four = std::array<float, 4>;

// Lighting starts after the view fixture's GL context exists and is finalised before that context
// is torn down.
class LightingTest : public worldtest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        Lighting::initialise();
    }
    void TearDown() override {
        qen::Instance::destroyAll(); // lights give their slots back before the table goes
        Lighting::finalise();
        ViewTest::TearDown();
    }

    // Reads the four floats of a GL light parameter; the -1 fill shows any entry GL did not write.
    static Four light(int slot, GLenum what) {
        Four v{-1, -1, -1, -1};
        glGetLightfv(GL_LIGHT0 + slot, what, v.data());
        return v;
    }
    // Attenuation parameters are single values, so only the first element is meaningful.
    static float attenuation(int slot, GLenum what) { return light(slot, what)[0]; }
    // A scene whose lights section holds the given entries, made current.
    void lights(const std::string& entries) {
        // Loads and makes current a scene named lit whose instances hold a lights section with the
        // given entries.
        loadCurrent("lit", "current(instances) = {(lights, {" + entries + "})};");
    }
    // Fetches or builds the engine light for a name through Instance::get, as any instance kind is
    // fetched.
    static ILight* named(const char* name) { return qen::Instance::get<ILight>(OID(name)); }
};

// Lighting and smooth shading read their settings as booleans, as materials and overlays do:
// a GL switch and Lighting::enabled never disagree.
TEST_F(LightingTest, EnabledAndSmoothAreBooleans) {
    // At least eight fixed-function lights, the minimum OpenGL guarantees.
    EXPECT_GE(Lighting::maxLights(), 8);
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"true", true}, {"1", true},   {"false", false}, {"1.0", true},
                 {"0", false},   {"0.5", false}, {"2", true},     {"-1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Both switches are set in one run so GL_LIGHTING, Lighting::enabled and GL_SHADE_MODEL
        // are checked against the same value; the cases make true, 1, 1.0 and 2 on, and false, 0,
        // 0.5 and -1 off.
        run((std::string("qen(lighting)(enabled) = ") + c.value + "; qen(lighting)(smooth) = " + c.value + ";").c_str());
        EXPECT_EQ(glIsEnabled(GL_LIGHTING), c.on ? GL_TRUE : GL_FALSE);
        EXPECT_EQ(Lighting::enabled(), c.on);
        GLint shading = 0;
        glGetIntegerv(GL_SHADE_MODEL, &shading);
        EXPECT_EQ(shading, c.on ? GL_SMOOTH : GL_FLAT);
    }
}

TEST_F(LightingTest, AmbientFollowsItsColourComponentsButNotAlphaAlone) {
    const Four initial = floats(GL_LIGHT_MODEL_AMBIENT);
    // Setting only the alpha leaves GL's ambient as it was; once a colour component is set, the
    // whole colour is sent, with missing components as 0.
    run("qen(lighting)(ambient) = {}; qen(lighting)(ambient)(a) = 0.5;");
    EXPECT_EQ(floats(GL_LIGHT_MODEL_AMBIENT), initial);
    run("qen(lighting)(ambient)(g) = 0.25;");
    EXPECT_EQ(floats(GL_LIGHT_MODEL_AMBIENT), (Four{0, 0.25f, 0, 0.5f}));
    // Lighting::ambient writes the colour straight to GL.
    Lighting::ambient(qen::Colour(0.1f, 0.2f, 0.3f, 1));
    EXPECT_EQ(floats(GL_LIGHT_MODEL_AMBIENT), (Four{0.1f, 0.2f, 0.3f, 1}));
}

// Settings made while Lighting is finalised are applied by initialise: r and b 0.5, g missing so
// 0, a 1.
TEST_F(LightingTest, SettingsMadeBeforeStartReachGLWhenItStarts) {
    Lighting::finalise();
    run("qen(lighting) = {(enabled, true), (ambient, {(r, 0.5), (b, 0.5), (a, 1.0)})};");
    Lighting::initialise();
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(floats(GL_LIGHT_MODEL_AMBIENT), (Four{0.5f, 0, 0.5f, 1}));
}

// The first light made takes slot 0; missing colour components are sent as 0, so the diffuse alpha
// is 0.
TEST_F(LightingTest, ALightPushesItsColoursAttenuationAndSwitchToItsSlot) {
    lights("(sun, {(enabled, true), (linear, 0.5), (quadratic, 0.25), (diffuse, {(r, 1.0), (g, 0.5)}),"
           " (ambient, {(b, 0.75), (a, 1.0)}), (specular, {(r, 0.2), (g, 0.2), (b, 0.2), (a, 1.0)})})");
    ILight* sun = named("sun");
    ASSERT_NE(sun, nullptr);
    const int slot = sun->slot();
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(Lighting::getLight(slot), sun);
    // Indexes outside 0 to maxLights() - 1 give nullptr.
    EXPECT_EQ(Lighting::getLight(-1), nullptr);
    EXPECT_EQ(Lighting::getLight(Lighting::maxLights()), nullptr);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_EQ(light(slot, GL_DIFFUSE), (Four{1, 0.5f, 0, 0}));
    EXPECT_EQ(light(slot, GL_AMBIENT), (Four{0, 0, 0.75f, 1}));
    EXPECT_EQ(light(slot, GL_SPECULAR), (Four{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_FLOAT_EQ(attenuation(slot, GL_LINEAR_ATTENUATION), 0.5f);
    EXPECT_FLOAT_EQ(attenuation(slot, GL_QUADRATIC_ATTENUATION), 0.25f);

    // Changes to a built light reach its GL slot at once, including switching it off.
    run("qen(scenes)(cur)(instances)(lights)(sun)(diffuse)(b) = 1.0;"
        "qen(scenes)(cur)(instances)(lights)(sun)(linear) = 2;"
        "qen(scenes)(cur)(instances)(lights)(sun)(enabled) = false;");
    EXPECT_EQ(light(slot, GL_DIFFUSE), (Four{1, 0.5f, 1, 0}));
    EXPECT_FLOAT_EQ(attenuation(slot, GL_LINEAR_ATTENUATION), 2);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

TEST_F(LightingTest, DrawingSendsThePositionDirectionalOrNot) {
    // The directional flag decides whether draw sends the position with w 1 or as a direction with
    // w 0.
    lights("(lamp, {(x, 0), (y, 1), (z, 0)}), (sun, {(x, 0), (y, 1), (z, 0), (directional, true)})");
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (const char* name : {"lamp", "sun"}) named(name)->draw();
    EXPECT_EQ(light(named("lamp")->slot(), GL_POSITION), (Four{0, 1, 0, 1}));
    EXPECT_EQ(light(named("sun")->slot(), GL_POSITION), (Four{0, 1, 0, 0}));
    // The position is taken through the view, so the light stays put in the world.
    glTranslatef(0, 0, -5);
    named("lamp")->draw();
    EXPECT_EQ(light(named("lamp")->slot(), GL_POSITION), (Four{0, 1, -5, 1}));
}

TEST_F(LightingTest, ALightBeyondTheSlotsIsInertAndAFreedSlotIsTakenAgain) {
    std::string entries;
    // One light more than there are slots, each enabled with linear attenuation 3.
    for (int i = 0; i <= Lighting::maxLights(); ++i) {
        entries += (i ? ", " : "") + std::string("(l") + std::to_string(i) + ", {(enabled, true), (linear, 3)})";
    }
    lights(entries);
    // Whichever the scene made last has no slot; every other light has its own.
    ILight* inert = nullptr;
    std::set<int> slots;
    for (int i = 0; i <= Lighting::maxLights(); ++i) {
        ILight* l = named(("l" + std::to_string(i)).c_str());
        if (l->slot() < 0) {
            EXPECT_EQ(inert, nullptr) << "two lights without a slot";
            inert = l;
            continue;
        }
        slots.insert(l->slot());
        EXPECT_EQ(Lighting::getLight(l->slot()), l);
    }
    EXPECT_NE(inert, nullptr);
    // The lights that got a slot hold maxLights() distinct slots, each mapped back to its own
    // light.
    EXPECT_EQ(static_cast<int>(slots.size()), Lighting::maxLights());
    // A new scene deletes the lights: their slots are free and their GL lights off.
    loadCurrent("dark", "");
    for (int slot = 0; slot < Lighting::maxLights(); ++slot) {
        EXPECT_EQ(Lighting::getLight(slot), nullptr);
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + slot));
    }
    // After the deletions slot 0 is free again for the first new light.
    lights("(again, {(enabled, true)})");
    EXPECT_EQ(named("again")->slot(), 0);
}

TEST_F(LightingTest, ResetAppliesEverythingAgainAfterTheContextLostIt) {
    run("qen(lighting)(enabled) = true;");
    lights("(on, {(enabled, true), (diffuse, {(r, 1.0)}), (quadratic, 0.5)}),"
           " (off, {(enabled, false), (specular, {(g, 1.0)})})");
    const int on = named("on")->slot(), off = named("off")->slot();
    // What a new context starts with.
    glDisable(GL_LIGHTING);
    for (int slot : {on, off}) {
        const Four zero{0, 0, 0, 1};
        glLightfv(GL_LIGHT0 + slot, GL_DIFFUSE, zero.data());
        glLightfv(GL_LIGHT0 + slot, GL_SPECULAR, zero.data());
        glLightf(GL_LIGHT0 + slot, GL_QUADRATIC_ATTENUATION, 0);
        glDisable(GL_LIGHT0 + slot);
    }
    glEnable(GL_LIGHT0 + off);
    // reset sends the lighting switch and each light's colours and attenuation again, enabling the
    // lights that are on.
    Lighting::reset();
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + on));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + off)) << "reset never switches a light off";
    EXPECT_EQ(light(on, GL_DIFFUSE), (Four{1, 0, 0, 0}));
    EXPECT_FLOAT_EQ(attenuation(on, GL_QUADRATIC_ATTENUATION), 0.5f);
    EXPECT_EQ(light(off, GL_SPECULAR), (Four{0, 1, 0, 0}));
}

TEST_F(LightingTest, ALightScriptLoadsIntoTheCurrentScene) {
    // The empty lights section lets load enter the light into the current scene, where named finds
    // the same instance.
    lights("");
    write("lamp.tvs", "current(diffuse) = {(g, 1.0), (a, 1.0)}; current(enabled) = true;");
    ILight* lamp = qen::Instance::load<ILight>(OID("lamp"), "lamp.tvs");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp, named("lamp"));
    ASSERT_GE(lamp->slot(), 0);
    EXPECT_EQ(light(lamp->slot(), GL_DIFFUSE), (Four{0, 1, 0, 1}));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + lamp->slot()));
}

} // namespace
