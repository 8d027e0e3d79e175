// Controls: game-named inputs bound to device attributes, read as switches or numbers.
#include <cmath>
#include <limits>

#include "src/core/index.h"
#include "src/input/controls.h"
#include "src/input/keyboard.h"
#include "support/database_fixture.h"

using qen::Controls;
using tulve::OID;
using tulve::QEN;

namespace {

// Each test starts from a database with the indices created, the keyboard and the control table
// initialised, and a mouse with one axis, 0, whose value is 0. keys and axes are the two device
// tables the tests bind controls to.
class ControlsTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        qen::createIndices();
        qen::Keyboard::initialise();
        Controls::initialise();
        // keys is read only after Keyboard::initialise, and axes only after the script below has
        // built qen(mouse).
        keys = QEN.Get(qen::ix::keyboard).Get(qen::ix::keys);
        run("qen(mouse) = {(axes, {(0, {(value, 0)})})};");
        axes = QEN.Get(qen::ix::mouse).Get(qen::ix::axes);
    }
    OID keys, axes;
    const OID jump{"jump"}, turn{"turn"};
};

TEST_F(ControlsTest, KeyControlIsDigitalOnceTheKeyWasPressed) {
    // The control is bound to lower-case 'a', while the presses below use upper-case 'A'. The
    // checks expect that press to drive this binding.
    Controls::map(jump, keys, OID::FromChar('a'));
    // Never pressed: Null, which counts as analogue and reads as nothing.
    EXPECT_TRUE(Controls::isAnalogue(jump));
    EXPECT_FALSE(Controls::digital(jump));
    EXPECT_EQ(Controls::analogue(jump), 0.0f);
    const struct {
        bool down;
        OID value;
        float reading;
    } presses[] = {{true, tulve::True, 1.0f}, {false, tulve::False, 0.0f}};
    for (const auto& p : presses) {
        if (p.down) {
            qen::Keyboard::keyDown(OID::FromChar('A'));
        } else {
            qen::Keyboard::keyUp(OID::FromChar('A'));
        }
        EXPECT_EQ(Controls::special(jump), p.value);
        EXPECT_FALSE(Controls::isAnalogue(jump));
        EXPECT_EQ(Controls::digital(jump), p.down);
        EXPECT_EQ(Controls::analogue(jump), p.reading);
    }
}

TEST_F(ControlsTest, AxisControlIsAnalogue) {
    Controls::map(turn, axes, OID(0));
    EXPECT_TRUE(Controls::isAnalogue(turn));
    // special gives the bound entry itself, here axis 0's table, not the value inside it.
    EXPECT_EQ(Controls::special(turn), axes.Get(OID(0)));
    const struct {
        float value;
        bool digital;
    } readings[] = {{1.5f, true}, {1.0f, true}, {0.5f, false}, {-2.0f, false}};
    for (const auto& r : readings) {
        axes.Get(OID(0)).Set(qen::ix::value, OID(r.value));
        EXPECT_EQ(Controls::analogue(turn), r.value);
        EXPECT_EQ(Controls::digital(turn), r.digital) << r.value;
    }
}

TEST_F(ControlsTest, ControlFollowsItsNewBinding) {
    Controls::map(jump, keys, OID::FromChar('a'));
    qen::Keyboard::keyDown(OID::FromChar('A'));
    // Rebinding replaces the old key: 'A' is still down, yet jump reads false until space goes
    // down.
    Controls::map(jump, keys, qen::Keyboard::KEY_SPACE);
    EXPECT_FALSE(Controls::digital(jump));
    qen::Keyboard::keyDown(OID::FromChar(' '));
    EXPECT_TRUE(Controls::digital(jump));
}

TEST_F(ControlsTest, SensitivityAndDeadZoneAreKeptOnTheControl) {
    Controls::map(turn, axes, OID(0));
    const float infinite = std::numeric_limits<float>::infinity();
    const float values[] = {2.5f, 0.0f, infinite};
    for (float v : values) {
        // Both setters write through to the bound axis: sensitivity goes to its scale field and
        // deadzone to its deadzone field. With v = 2.5 the dead zone is 0.25, with 0 it is 0, and
        // infinity / 10 stays infinity.
        Controls::sensitivity(turn, v);
        Controls::deadzone(turn, v / 10);
        EXPECT_EQ(Controls::sensitivity(turn), v);
        EXPECT_EQ(Controls::deadzone(turn), v / 10);
        EXPECT_EQ(axes.Get(OID(0)).Get(qen::ix::scale), OID(v));
    }
    // The loop ends on infinity, so both fields are left as tulve::Infinity.
    EXPECT_EQ(axes.Get(OID(0)).Get(qen::ix::scale), tulve::Infinity);
    EXPECT_EQ(axes.Get(OID(0)).Get(qen::ix::deadzone), tulve::Infinity);
}

TEST_F(ControlsTest, UnknownControlReadsAsNothing) {
    EXPECT_TRUE(Controls::isAnalogue(OID("none")));
    EXPECT_FALSE(Controls::digital(OID("none")));
    EXPECT_EQ(Controls::analogue(OID("none")), 0.0f);
    EXPECT_EQ(Controls::sensitivity(OID("none")), 0.0f);
    // The unknown name has no entry to write to, and setting one does not create it in
    // qen(controls).
    Controls::sensitivity(OID("none"), 3.0f); // nowhere to keep it
    EXPECT_EQ(QEN.Get(qen::ix::controls).Get(OID("none")), tulve::Null);
}

} // namespace
