// The fog settings mirrored into GL and into the window's clear colour.
#include <gtest/gtest.h>

#include <string>

#include "src/world/atmosphere.h"
#include "view_fixture.h"

using qen::Atmosphere;
using tulve::OID;

namespace {

using Four = std::array<float, 4>;

// Each test starts with fog initialised on the fixture's GL context. It ends with fog finalised
// and GL_FOG off, so fog state does not carry into the next test.
class AtmosphereTest : public worldtest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        Atmosphere::initialise();
    }
    void TearDown() override {
        Atmosphere::finalise();
        glDisable(GL_FOG);
        ViewTest::TearDown();
    }
    // Returns the first float of a GL query, for single-valued fog settings.
    static float number(GLenum what) { return floats(what)[0]; }
    // Returns the window's clear colour as stored in the script object, where fog colour changes
    // are copied; alpha is not read.
    static qen::Colour clear() {
        const OID c = tulve::QEN.Get(qen::ix::window).Get(qen::ix::clearcolour);
        return {static_cast<float>(c.Get(qen::ix::r)), static_cast<float>(c.Get(qen::ix::g)),
                static_cast<float>(c.Get(qen::ix::b))};
    }
};

TEST_F(AtmosphereTest, TheFogIsLinearAndItsDistancesFollowTheSettings) {
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    // Fog mode is linear from initialise on, before any setting is made.
    EXPECT_EQ(mode, GL_LINEAR);
    run("qen(atmosphere)(start) = 2; qen(atmosphere)(distance) = 30.5; qen(atmosphere)(density) = 0.25;");
    EXPECT_FLOAT_EQ(number(GL_FOG_START), 2);
    EXPECT_FLOAT_EQ(number(GL_FOG_END), 30.5f);
    EXPECT_FLOAT_EQ(number(GL_FOG_DENSITY), 0.25f);
    Atmosphere::distance(12);
    Atmosphere::start(1);
    EXPECT_FLOAT_EQ(number(GL_FOG_END), 12);
    EXPECT_FLOAT_EQ(number(GL_FOG_START), 1);
    EXPECT_FLOAT_EQ(Atmosphere::distance(), 12);
}

// Script values go through the boolean conversion: 0.5 turns fog off, while 1 and 1.0 turn it on
// just as true does.
TEST_F(AtmosphereTest, EnabledTakesTheBooleanConversion) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"true", true}, {"0.5", false}, {"1", true}, {"0", false}, {"1.0", true}, {"false", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        run((std::string("qen(atmosphere)(enabled) = ") + c.value + ";").c_str());
        EXPECT_EQ(glIsEnabled(GL_FOG), c.on ? GL_TRUE : GL_FALSE);
        EXPECT_EQ(Atmosphere::enabled(), c.on);
    }
}

TEST_F(AtmosphereTest, OneComponentSendsTheWholeColourToTheFogAndTheWindow) {
    // Here an empty colour object is followed by one component. The whole colour reaches GL, with
    // the other three components as 0, and the window's clear colour follows.
    run("qen(atmosphere)(colour) = {}; qen(atmosphere)(colour)(g) = 0.5;");
    EXPECT_EQ(floats(GL_FOG_COLOR), (Four{0, 0.5f, 0, 0}));
    const qen::Colour c = clear();
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.b, 0);
    Atmosphere::colour(qen::Colour(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(floats(GL_FOG_COLOR), (Four{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(clear().b, 0.75f);
}

// Settings made while finalised are held, then pushed into GL when initialise runs.
TEST_F(AtmosphereTest, SettingsMadeBeforeStartReachGLWhenItStarts) {
    Atmosphere::finalise();
    run("qen(atmosphere) = {(enabled, true), (start, 3), (distance, 9), (colour, {(r, 1.0), (a, 1.0)})};");
    Atmosphere::initialise();
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_FLOAT_EQ(number(GL_FOG_START), 3);
    EXPECT_FLOAT_EQ(number(GL_FOG_END), 9);
    EXPECT_EQ(floats(GL_FOG_COLOR), (Four{1, 0, 0, 1}));
    EXPECT_EQ(clear().r, 1);
}

TEST_F(AtmosphereTest, AfterFinaliseChangesNoLongerReachGL) {
    run("qen(atmosphere)(distance) = 5;");
    Atmosphere::finalise();
    run("qen(atmosphere)(distance) = 50;");
    EXPECT_FLOAT_EQ(number(GL_FOG_END), 5);
    // Fog is initialised again because the fixture's TearDown calls finalise.
    Atmosphere::initialise(); // the fixture finalises once more
}

} // namespace
