// Game controllers, attached as SDL virtual joysticks, read by a running game into QEN.joysticks.
#include <string>
#include <vector>

#include "src/input/controls.h"
#include "src/input/joystick.h"
#include "window/window_fixture.h"

using tulve::OID;
using tulve::QEN;

namespace windowtest {
namespace {

// Each test attaches SDL virtual controllers before start(). TearDown stops the game first, then
// closes the opened sticks and detaches every virtual device.
class JoystickTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Our own hold on the controller system keeps the virtual devices between games.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    void TearDown() override {
        WindowTest::TearDown();
        for (SDL_Joystick* stick : m_sticks) SDL_JoystickClose(stick);
        // This counts down so that detaching one device does not shift the indices still to be
        // checked.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) {
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        }
        // Gives back the hold taken in SetUp.
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // A virtual controller; its device number is its place among those attached.
    SDL_Joystick* attach(const char* name, int axes, int buttons) {
        // desc starts zeroed, and its version must match the SDL header for the attach call to
        // accept it.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        // These are EXPECTs, so a failed attach goes on with a bad index or a null stick and fails
        // the later checks instead.
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* stick = SDL_JoystickOpen(index);
        EXPECT_NE(stick, nullptr) << SDL_GetError();
        // The stick is kept so that TearDown can close it.
        m_sticks.push_back(stick);
        return stick;
    }

    // Each step sets the controllers; the game reads them at the start of the next frame,
    // where check sees the result. A last empty frame reads the last step.
    void runSteps(size_t count, const std::function<void(size_t)>& set, const std::function<void(size_t)>& check) {
        std::vector<std::function<void()>> frames;
        // This builds count + 1 frames: frame i checks step i - 1, then sets step i. For count 2,
        // frame 0 sets 0, frame 1 checks 0 and sets 1, and frame 2 checks 1. set and check are
        // captured by reference, which holds because runFrames finishes before this returns.
        for (size_t i = 0; i <= count; ++i) {
            frames.push_back([i, count, &set, &check] {
                if (i > 0) check(i - 1);
                if (i < count) set(i);
            });
        }
        runFrames(frames);
    }

    static OID joystick(int n) { return QEN.Get(OID("joysticks")).Get(OID(n)); }
    static OID axis(int n, int i) { return joystick(n).Get(qen::ix::axes).Get(OID(i)); }
    static OID button(int n, int j) { return joystick(n).Get(qen::ix::buttons).Get(OID(j)); }
    // Reads the axis value as a float.
    static float value(int n, int i) { return static_cast<float>(axis(n, i).Get(qen::ix::value)); }

    std::vector<SDL_Joystick*> m_sticks;
};

TEST_F(JoystickTest, ControllerGetsItsAxesButtonsAndMessage) {
    attach("Test Pad", 2, 3);
    start();
    // The message gives buttons before axes. Each axis gets min 0, max 65535 and dead zone 0.1,
    // and nothing exists past the device's last axis or past the one controller, in QEN or in
    // Joystick.
    EXPECT_NE(qen::cout.str().find("Found joystick: Test Pad with 3 buttons and 2 axis\n"), std::string::npos)
        << qen::cout.str();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(axis(0, i).Get(OID("min")), OID(0));
        EXPECT_EQ(axis(0, i).Get(OID("max")), OID(65535));
        EXPECT_EQ(axis(0, i).Get(qen::ix::deadzone), OID(0.1));
    }
    EXPECT_EQ(axis(0, 2), tulve::Null);
    EXPECT_EQ(joystick(1), tulve::Null);
    ASSERT_NE(qen::Joystick::joystick(0), nullptr);
    EXPECT_EQ(qen::Joystick::joystick(1), nullptr);
}

TEST_F(JoystickTest, AxesReadFromMinusOneToOneOutsideTheDeadZone) {
    SDL_Joystick* stick = attach("Pad", 2, 0);
    start();
    // SDL's signed positions, and the reading once they are moved into 0..65535.
    const struct {
        Sint16 position;
        float reading;
    } rows[] = {
        {0, 0.0f},            // at rest, just off the middle: inside the dead zone
        {32767, 1.0f},        // full deflection
        {-32768, -1.0f},
        {16384, 0.50002f},
        {3000, 0.0f},         // 0.0916: still inside
        {3300, 0.10073f},     // just outside
        {-3300, -0.10070f},
    };
    runSteps(
        std::size(rows),
        [&](size_t r) {
            SDL_JoystickSetVirtualAxis(stick, 0, rows[r].position);
            // Axis 1 gets -1 - p, which after the shift is 65535 minus axis 0's value, so it reads
            // the negation of axis 0. For -32768 it gets 32767.
            SDL_JoystickSetVirtualAxis(stick, 1, static_cast<Sint16>(-1 - rows[r].position));
        },
        [&](size_t r) {
            EXPECT_NEAR(value(0, 0), rows[r].reading, 1e-4) << rows[r].position;
            EXPECT_NEAR(value(0, 1), -rows[r].reading, 1e-4) << rows[r].position;
            // The Joystick object's reading agrees with the value written to QEN.
            EXPECT_FLOAT_EQ(qen::Joystick::joystick(0)->axis(0), value(0, 0));
        });
}

TEST_F(JoystickTest, ButtonsAreWrittenEveryFrameHeldOrNot) {
    SDL_Joystick* stick = attach("Pad", 0, 4);
    start();
    // Bit j is button j: 0x5 presses 0 and 2, and 0xA presses 1 and 3. The final 0 checks that
    // released buttons are still written as false.
    const unsigned masks[] = {0x0, 0x5, 0xA, 0xF, 0x0};
    runSteps(
        std::size(masks),
        [&](size_t m) {
            for (int j = 0; j < 4; ++j) SDL_JoystickSetVirtualButton(stick, j, (masks[m] >> j & 1) ? 1 : 0);
        },
        [&](size_t m) {
            for (int j = 0; j < 4; ++j) EXPECT_EQ(button(0, j), OID((masks[m] >> j & 1) != 0)) << m << " " << j;
            EXPECT_EQ(button(0, 4), tulve::Null);
        });
}

TEST_F(JoystickTest, ScriptsSetInversionDeadZoneAndRange) {
    SDL_Joystick* stick = attach("Pad", 3, 0);
    // A start-up script's settings stay; the range is the device's all the same.
    start("qen(joysticks) = {(0, {(axes, {(0, {(invert, true), (min, 7)}), (1, {(deadzone, 0.6)})})})};");
    EXPECT_EQ(axis(0, 0).Get(OID("min")), OID(0));
    EXPECT_EQ(axis(0, 0).Get(qen::ix::deadzone), tulve::Null);
    EXPECT_EQ(axis(0, 1).Get(qen::ix::deadzone), OID(0.6f));
    runSteps(
        2,
        [&](size_t step) {
            for (int i = 0; i < 3; ++i) SDL_JoystickSetVirtualAxis(stick, i, 16384);
            // A range a script narrows to nothing reads as infinite.
            if (step == 1) script("qen(joysticks)(0)(axes)(2)(min) = 0; qen(joysticks)(0)(axes)(2)(max) = 0;");
        },
        [&](size_t step) {
            EXPECT_NEAR(value(0, 0), -0.50002f, 1e-4);
            EXPECT_EQ(value(0, 1), 0.0f);
            if (step == 0) {
                EXPECT_NEAR(value(0, 2), 0.50002f, 1e-4);
            } else {
                EXPECT_EQ(axis(0, 2).Get(qen::ix::value), tulve::Infinity);
            }
        });
}

TEST_F(JoystickTest, ControlsFollowAnAxisAndAButton) {
    SDL_Joystick* stick = attach("Pad", 1, 2);
    start();
    const OID steer("steer"), fire("fire");
    // The controls are bound straight into joystick 0's own axes and buttons tables.
    qen::Controls::map(steer, joystick(0).Get(qen::ix::axes), OID(0));
    qen::Controls::map(fire, joystick(0).Get(qen::ix::buttons), OID(1));
    runSteps(
        1,
        [&](size_t) {
            SDL_JoystickSetVirtualAxis(stick, 0, -32768);
            SDL_JoystickSetVirtualButton(stick, 1, 1);
        },
        [&](size_t) {
            EXPECT_TRUE(qen::Controls::isAnalogue(steer));
            // -32768 is full deflection, so the control reads -1.
            EXPECT_FLOAT_EQ(qen::Controls::analogue(steer), -1.0f);
            EXPECT_FALSE(qen::Controls::isAnalogue(fire));
            EXPECT_TRUE(qen::Controls::digital(fire));
        });
}

TEST_F(JoystickTest, ASixthControllerIsIgnored) {
    // Of six attached pads, the first five are announced in attach order, since each message is
    // found after the previous one, and each gets an entry. The sixth is in neither the output,
    // QEN nor Joystick.
    const std::vector<std::string> names = {"Pad A", "Pad B", "Pad C", "Pad D", "Pad E", "Pad F"};
    for (const std::string& name : names) attach(name.c_str(), 1, 1);
    start();
    size_t last = 0;
    for (int n = 0; n < 5; ++n) {
        const size_t at = qen::cout.str().find("Found joystick: " + names[n] + " ");
        EXPECT_GT(at, last) << names[n];
        last = at;
        EXPECT_NE(qen::Joystick::joystick(n), nullptr);
        EXPECT_NE(axis(n, 0), tulve::Null);
    }
    EXPECT_EQ(qen::cout.str().find("Pad F"), std::string::npos);
    EXPECT_EQ(joystick(5), tulve::Null);
    EXPECT_EQ(qen::Joystick::joystick(5), nullptr);
}

TEST_F(JoystickTest, NoControllersAndLateOnesWriteNothing) {
    start();
    // With nothing attached, QEN.joysticks still exists. A pad attached while the game runs is
    // never announced or written.
    EXPECT_NE(QEN.Get(OID("joysticks")), tulve::Null);
    EXPECT_EQ(qen::Joystick::joystick(0), nullptr);
    runFrames({[&] { attach("Late Pad", 1, 1); }, [] {}});
    EXPECT_EQ(joystick(0), tulve::Null);
    EXPECT_EQ(qen::cout.str().find("Found joystick"), std::string::npos);
}

TEST_F(JoystickTest, ADetachedControllerKeepsItsLastValues) {
    SDL_Joystick* stick = attach("Pad", 1, 1);
    start();
    // Step 0 sets full deflection and presses the button. Step 1 detaches device 0. Both checks
    // expect 1.0 and True.
    runSteps(
        2,
        [&](size_t step) {
            if (step == 0) {
                SDL_JoystickSetVirtualAxis(stick, 0, 32767);
                SDL_JoystickSetVirtualButton(stick, 0, 1);
            } else {
                SDL_JoystickDetachVirtual(0);
            }
        },
        [&](size_t) {
            EXPECT_FLOAT_EQ(value(0, 0), 1.0f);
            EXPECT_EQ(button(0, 0), tulve::True);
        });
}

} // namespace
} // namespace windowtest
