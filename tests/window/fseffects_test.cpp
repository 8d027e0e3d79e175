// Full-scene antialiasing: defaults and the GL multisample switch on the real context.
#include <GL/gl.h>

#include "src/window/extensions.h"
#include "src/window/fseffects.h"
#include "window_fixture.h"

using qen::FSEffects;
using tulve::OID;
using tulve::QEN;

namespace windowtest {
namespace {

// Reads the fseffects object out of QEN on each call, so it sees whatever a script or Set has put
// there since.
OID effects() { return QEN.Get(OID("fseffects")); }

using FSEffectsTest = WindowTest;

TEST_F(FSEffectsTest, MultisamplingDriverGetsDefaultsAndSmoothing) {
    start();
    ASSERT_TRUE(qen::GameWindow::exists()) << qen::cout.str();
    // The defaults checked below depend on this flag; the last test shows that without it no
    // defaults are written.
    ASSERT_TRUE(qen::Extensions::s_multisample);
    EXPECT_EQ(effects().Get(OID("antialiased")), tulve::True);
    EXPECT_EQ(effects().Get(OID("samples")), OID(2));
    EXPECT_TRUE(FSEffects::antialiased());
    EXPECT_EQ(FSEffects::samples(), 2);
    EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
}

TEST_F(FSEffectsTest, AntialiasedSwitchesGLMultisampling) {
    start();
    ASSERT_TRUE(qen::GameWindow::exists()) << qen::cout.str();
    const struct {
        const char* script;
        bool enabled;
    } changes[] = {
        {"qen(fseffects)(antialiased) = false;", false},
        {"qen(fseffects)(antialiased) = true;", true},
        {"qen(fseffects)(antialiased) = 0;", false},
        {"qen(fseffects)(antialiased) = 1;", true},
    };
    // Each change runs through a fresh parser in the live game; 0 and 1 act like false and true.
    for (const auto& c : changes) {
        script(c.script);
        EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE), c.enabled ? GL_TRUE : GL_FALSE) << c.script;
    }
    FSEffects::antialiased(false);
    EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
    // Samples are only kept.
    FSEffects::samples(8);
    EXPECT_EQ(FSEffects::samples(), 8);
    EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
}

TEST_F(FSEffectsTest, ScriptSettingsAreKept) {
    // Script values given at start survive initialisation instead of being replaced by the
    // defaults (true, 2).
    start("qen(fseffects) = {(antialiased, false), (samples, 6)};");
    ASSERT_TRUE(qen::GameWindow::exists()) << qen::cout.str();
    EXPECT_EQ(effects().Get(OID("antialiased")), tulve::False);
    EXPECT_EQ(FSEffects::samples(), 6);
    EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
}

TEST_F(FSEffectsTest, WithoutMultisamplingNoDefaultsAreWritten) {
    start();
    ASSERT_TRUE(qen::GameWindow::exists()) << qen::cout.str();
    // Rebuilds the effects with the flag cleared to reach the no-multisample path; the flag is set
    // back at once so the fixture's later use sees it true.
    FSEffects::finalise();
    QEN.Set(OID("fseffects"), tulve::Null);
    qen::Extensions::s_multisample = false;
    FSEffects::initialise();
    qen::Extensions::s_multisample = true;
    // Initialise still creates the object, only leaving its fields unset.
    ASSERT_NE(effects(), tulve::Null);
    EXPECT_EQ(effects().Get(OID("antialiased")), tulve::Null);
    EXPECT_EQ(effects().Get(OID("samples")), tulve::Null);
    // The switch is followed all the same.
    FSEffects::antialiased(true);
    EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
    FSEffects::antialiased(false);
    EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
}

} // namespace
} // namespace windowtest
