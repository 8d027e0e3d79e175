// Keys and mouse from real system events to QEN.keyboard and QEN.mouse.
#include <GL/gl.h>

#include <set>
#include <string>
#include <vector>

#include "src/engine/console.h"
#include "src/platform/sdl_keys.h"
#include "src/input/keyboard.h"
#include "src/input/keynames.h"
#include "src/input/mouse.h"
#include "window/window_fixture.h"

using tulve::OID;
using tulve::QEN;

namespace windowtest {
namespace {

// character narrows the code to char before OID::FromChar, so the table below can give raw numbers
// as well as characters.
OID named(const char* name) { return OID(name); }
OID character(int code) { return OID::FromChar(static_cast<char>(code)); }

// Each key of the keyboard and the key identifier the game sees, as a United Kingdom
// keyboard gives them on Windows. Keypad keys keep their raw codes, so keypad 1 (97)
// reads as 'a' and keypad 0 (96) as the grave accent.
struct ExpectedKey {
    SDL_Scancode scancode;
    OID key;
};

// The table runs letters, digits 1 to 9 then 0, F1 to F12, keypad 1 to 9, then single rows. Both
// shifts map to "shift", but right control and right alt get their own names. Backslash and the
// non-US hash both give '#'.
std::vector<ExpectedKey> expectedKeys() {
    std::vector<ExpectedKey> keys;
    for (int i = 0; i < 26; ++i) keys.push_back({SDL_Scancode(SDL_SCANCODE_A + i), character('a' + i)});
    for (int i = 0; i < 9; ++i) keys.push_back({SDL_Scancode(SDL_SCANCODE_1 + i), character('1' + i)});
    keys.push_back({SDL_SCANCODE_0, character('0')});
    for (int i = 0; i < 12; ++i) {
        keys.push_back({SDL_Scancode(SDL_SCANCODE_F1 + i), named(("F" + std::to_string(i + 1)).c_str())});
    }
    // Keypad i+1 gives character(97 + i), so keypad 5 (i = 4) gives 101.
    for (int i = 0; i < 9; ++i) keys.push_back({SDL_Scancode(SDL_SCANCODE_KP_1 + i), character(97 + i)});
    const ExpectedKey others[] = {
        {SDL_SCANCODE_KP_0, character(96)},
        {SDL_SCANCODE_SPACE, character(' ')},
        {SDL_SCANCODE_RETURN, named("return")},
        {SDL_SCANCODE_ESCAPE, named("escape")},
        {SDL_SCANCODE_BACKSPACE, named("bkspace")},
        {SDL_SCANCODE_TAB, named("tab")},
        {SDL_SCANCODE_LSHIFT, named("shift")},
        {SDL_SCANCODE_RSHIFT, named("shift")},
        {SDL_SCANCODE_LCTRL, named("ctrl")},
        {SDL_SCANCODE_RCTRL, named("rctrl")},
        {SDL_SCANCODE_RALT, named("altgr")},
        {SDL_SCANCODE_PAUSE, named("pause")},
        {SDL_SCANCODE_PAGEUP, named("pgup")},
        {SDL_SCANCODE_PAGEDOWN, named("pgdown")},
        {SDL_SCANCODE_END, named("end")},
        {SDL_SCANCODE_HOME, named("home")},
        {SDL_SCANCODE_LEFT, named("left")},
        {SDL_SCANCODE_UP, named("up")},
        {SDL_SCANCODE_RIGHT, named("right")},
        {SDL_SCANCODE_DOWN, named("down")},
        {SDL_SCANCODE_INSERT, named("insert")},
        {SDL_SCANCODE_DELETE, named("delete")},
        {SDL_SCANCODE_KP_MULTIPLY, character(106)},
        {SDL_SCANCODE_KP_PLUS, character(107)},
        {SDL_SCANCODE_KP_MINUS, character(109)},
        {SDL_SCANCODE_KP_PERIOD, character(110)},
        {SDL_SCANCODE_KP_DIVIDE, character(239)},
        {SDL_SCANCODE_KP_ENTER, character(141)},
        {SDL_SCANCODE_SEMICOLON, character(';')},
        {SDL_SCANCODE_EQUALS, character('=')},
        {SDL_SCANCODE_COMMA, character(',')},
        {SDL_SCANCODE_MINUS, character('-')},
        {SDL_SCANCODE_PERIOD, character('.')},
        {SDL_SCANCODE_SLASH, character('/')},
        {SDL_SCANCODE_APOSTROPHE, character('\'')},
        {SDL_SCANCODE_LEFTBRACKET, character('[')},
        {SDL_SCANCODE_RIGHTBRACKET, character(']')},
        {SDL_SCANCODE_BACKSLASH, character('#')},
        {SDL_SCANCODE_NONUSHASH, character('#')},
        {SDL_SCANCODE_NONUSBACKSLASH, character('\\')},
        {SDL_SCANCODE_GRAVE, character('`')},
    };
    // The order of rows only sets the order of the steps. The coverage check in the first test
    // compares sets of scancodes.
    keys.insert(keys.end(), std::begin(others), std::end(others));
    return keys;
}

// Queues a made-up key event for the game's window, so the game takes it on its next event poll as
// it would a real one. An ASSERT inside this void helper only leaves the helper, not the test.
void pushKey(SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Does the same as pushKey for mouse buttons.
void pushButton(Uint8 button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.button = button;
    e.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// These look the tables up afresh on each call rather than holding them, so each step sees what
// QEN holds at that moment.
OID keys() { return QEN.Get(qen::ix::keyboard).Get(qen::ix::keys); }
OID buttons() { return QEN.Get(qen::ix::mouse).Get(qen::ix::buttons); }
OID mouse() { return QEN.Get(qen::ix::mouse); }

using InputTest = WindowTest;

// The key a scancode is also recorded under: its name in scripted input ("space", "a", "f1").
OID nameKey(SDL_Scancode scancode) {
    // -1 marks a scancode missing from the key table. If the scancode appears more than once, the
    // last matching row wins.
    int raw = -1;
    for (const auto& row : qen::platform::keyTable()) {
        if (row.scancode == scancode) raw = row.raw;
    }
    for (const qen::KeyName& k : qen::KeyNames::all()) {
        if (k.raw == raw) return OID(k.name.c_str());
    }
    // A scancode with no name fails the test, and the default OID it returns makes the name checks
    // fail too.
    ADD_FAILURE() << "scancode " << scancode << " has no name";
    return OID();
}

// The grave accent opens the console instead of being recorded; pressed again (the console
// has the keys then) it closes it, and its release is recorded as any key's.
void addConsoleToggle(std::vector<std::function<void()>>& steps, SDL_Scancode scancode, const std::string& trace) {
    // Five steps, one per frame. Press the key; see the console open with the key not recorded,
    // then release it. Press again; see the console closed, then release. Finally check the last
    // release.
    const OID grave = OID::FromChar('`');
    steps.push_back([scancode] { pushKey(scancode, true); });
    steps.push_back([=] {
        EXPECT_TRUE(qen::Console::enabled()) << trace;
        // EXPECT_NE rather than a check for False: the key may be absent or False, as long as the
        // press was not recorded as True.
        EXPECT_NE(keys().Get(grave), tulve::True) << trace;
        pushKey(scancode, false);
    });
    steps.push_back([scancode] { pushKey(scancode, true); });
    steps.push_back([=] {
        EXPECT_FALSE(qen::Console::enabled()) << trace;
        pushKey(scancode, false);
    });
    // Only the second release, made after the console closed, has to leave False under the grave
    // key.
    steps.push_back([=] { EXPECT_EQ(keys().Get(grave), tulve::False) << trace; });
}

// First the test proves that expectedKeys covers exactly the scancodes of keyTable, so a table row
// added without a matching expected row fails before any window opens. Then it runs three frames
// per key: press, check down and release, check up. Keys whose row key is the grave accent get
// five frames instead.
TEST_F(InputTest, EveryKeyOfTheKeyTableReachesTheKeyboard) {
    const std::vector<ExpectedKey> expected = expectedKeys();
    std::set<int> table, walked;
    for (const auto& row : qen::platform::keyTable()) table.insert(row.scancode);
    for (const auto& row : expected) walked.insert(row.scancode);
    ASSERT_EQ(table, walked) << "this test walks every row of the key table";

    start();
    ASSERT_TRUE(qen::GameWindow::exists()) << qen::cout.str();
    // Per key: press it; see it down and release it; see it up.
    std::vector<std::function<void()>> steps;
    for (const ExpectedKey& row : expected) {
        const std::string trace = std::string(SDL_GetScancodeName(row.scancode)) + " (" +
                                  std::to_string(row.scancode) + ")";
        // This matches the grave key and also keypad 0, whose code 96 reads as the grave accent.
        // Both are therefore checked as console toggles.
        if (row.key == OID::FromChar('`')) {
            addConsoleToggle(steps, row.scancode, trace);
            continue;
        }
        // Each key must also be recorded under its script name, and go True and then False there
        // as well.
        const OID name = nameKey(row.scancode);
        // The lambdas capture row, name and trace by value because they run after the loop has
        // ended.
        steps.push_back([row] { pushKey(row.scancode, true); });
        steps.push_back([row, name, trace] {
            EXPECT_EQ(keys().Get(row.key), tulve::True) << trace;
            EXPECT_EQ(keys().Get(name), tulve::True) << trace << " as " << name;
            pushKey(row.scancode, false);
        });
        steps.push_back([row, name, trace] {
            EXPECT_EQ(keys().Get(row.key), tulve::False) << trace;
            EXPECT_EQ(keys().Get(name), tulve::False) << trace << " as " << name;
        });
    }
    runFrames(steps);
}

// Each key here is pressed but never released. One frame later the keys table must still be empty.
// Left alt is among them, although right alt is recorded as "altgr".
TEST_F(InputTest, KeysOutsideTheTableProduceNothing) {
    start();
    ASSERT_TRUE(qen::GameWindow::exists()) << qen::cout.str();
    const SDL_Scancode silent[] = {SDL_SCANCODE_LALT,        SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_NUMLOCKCLEAR,
                                   SDL_SCANCODE_SCROLLLOCK,  SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_LGUI,
                                   SDL_SCANCODE_RGUI,        SDL_SCANCODE_APPLICATION, SDL_SCANCODE_F13};
    runFrames({[&silent] {
                   for (SDL_Scancode s : silent) pushKey(s, true);
               },
               [] {}});
    // First gives Null on an empty table. Otherwise the message shows the first key that was
    // recorded.
    EXPECT_EQ(keys().First(), tulve::Null) << "first key recorded: " << keys().First();
}

TEST_F(InputTest, ShiftThenLetterGivesBothKeys) {
    start();
    // Both keys go down in the same frame. The letter is still recorded as lower-case 'a', and
    // right shift only as "shift", with no "rshift" entry.
    runFrames({[] {
                   pushKey(SDL_SCANCODE_RSHIFT, true);
                   pushKey(SDL_SCANCODE_A, true);
               },
               [] {}});
    EXPECT_TRUE(qen::Keyboard::keyPressed(OID("shift")));
    EXPECT_TRUE(qen::Keyboard::keyPressed(OID::FromChar('a')));
    EXPECT_FALSE(qen::Keyboard::keyPressed(OID::FromChar('A')));
    EXPECT_EQ(keys().Get(OID("rshift")), tulve::Null);
}

TEST_F(InputTest, CommandsFollowTheirKeys) {
    // The start-up script creates an empty commands table before fire is mapped. fire reads
    // pressed the frame after space goes down and unpressed the frame after it comes up.
    start("qen(keyboard) = {(commands, {})};");
    qen::Keyboard::map(OID("fire"), qen::Keyboard::KEY_SPACE);
    EXPECT_FALSE(qen::Keyboard::cmdPressed(OID("fire")));
    runFrames({[] { pushKey(SDL_SCANCODE_SPACE, true); },
               [] {
                   EXPECT_TRUE(qen::Keyboard::cmdPressed(OID("fire")));
                   pushKey(SDL_SCANCODE_SPACE, false);
               },
               [] { EXPECT_FALSE(qen::Keyboard::cmdPressed(OID("fire"))); }});
}

TEST_F(InputTest, MouseButtonsFromTheSystem) {
    start();
    ASSERT_TRUE(qen::GameWindow::exists()) << qen::cout.str();
    runFrames({[] {
                   // X1 is pressed as well but never appears. The table holds left, middle and
                   // right only, and releasing middle leaves it False rather than removing it.
                   for (Uint8 b : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_X1}) pushButton(b, true);
               },
               [] {
                   EXPECT_TRUE(qen::Mouse::btnPressed(qen::Mouse::BTN_LEFT));
                   EXPECT_TRUE(qen::Mouse::btnPressed(qen::Mouse::BTN_MIDDLE));
                   EXPECT_TRUE(qen::Mouse::btnPressed(qen::Mouse::BTN_RIGHT));
                   pushButton(SDL_BUTTON_MIDDLE, false);
               },
               [] {
                   EXPECT_EQ(buttons().Get(OID("middle")), tulve::False);
                   EXPECT_EQ(buttons().Get(qen::ix::left), tulve::True);
               }});
    // Only left, middle and right are reported.
    int count = 0;
    // First and Next walk the table until Null. The count of 3 includes middle, now held as False.
    for (OID k = buttons().First(); k != tulve::Null; k = buttons().Next()) ++count;
    EXPECT_EQ(count, 3);
}

TEST_F(InputTest, MacroBoundToAKeyReshapesTheWindowOnce) {
    // The script lists one resolution, 640 by 480. It defines the macro small, which sets height,
    // width, title and a blue clear colour, and triggers it on the 's' key. One press of S must
    // give exactly one new window with all four changes.
    start("qen(window) = {(resolutions, {(0, {(width, 640), (height, 480)})})};"
          "%define small { qen(window)(height) = 480; qen(window)(width) = 640;"
          " qen(window)(title) = \"Small\"; qen(window)(clearcolour) = {(b, 1)}; }"
          "qen(core)(macros)(small)(trigger) = qen(keyboard)(keys)('s');");
    ASSERT_TRUE(qen::GameWindow::exists()) << qen::cout.str();
    // SDL numbers windows upward as it creates them, so first + 1 below means the window was
    // replaced exactly once.
    const Uint32 first = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    // Clearing the output here leaves only what the key press writes for the check at the end.
    qen::cout.str("");
    runFrames({[] { pushKey(SDL_SCANCODE_S, true); }, [] {}});
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    // The macro's changes arrive together, so 800x480 is never tried on the way.
    EXPECT_EQ(SDL_GetWindowID(window), first + 1);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Small");
    unsigned char pixel[4] = {};
    // Reads the centre pixel of the 640 by 480 window. In RGBA order index 2 is blue, so the clear
    // colour {(b, 1)} shows as 255 there and 0 in red.
    glReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[2], 255);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(qen::cout.str().find("@war"), std::string::npos) << qen::cout.str();
}

// Where the pointer is on the desktop.
std::pair<int, int> pointer() {
    int x = 0, y = 0;
    // These are desktop coordinates, not window coordinates.
    SDL_GetGlobalMouseState(&x, &y);
    return {x, y};
}

TEST_F(InputTest, CapturedPointerGivesItsMovementAndGoesBackToTheCentre) {
    start("qen(window) = {(x, 100), (y, 50)};");
    ASSERT_TRUE(qen::GameWindow::exists()) << qen::cout.str();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "the system pointer is hidden";
    // No window manager here: the outer rectangle is the window itself.
    const int centreX = 100 + 400, centreY = 50 + 300;
    // The window is 800 by 600 at (100, 50), so its centre on the desktop is (500, 350). Frame one
    // moves the pointer 30 right and 21 up. Frame two reads that move and finds the pointer warped
    // back. Frame three reads a still mouse.
    runFrames({
        [&] {
            EXPECT_EQ(pointer(), std::make_pair(centreX, centreY)) << "captured from the first frame";
            SDL_WarpMouseGlobal(centreX + 30, centreY - 21);
        },
        [&] {
            EXPECT_EQ(qen::Mouse::deltax(), 30);
            EXPECT_EQ(qen::Mouse::deltay(), -21);
            // x and y are window positions: the centre (400, 300) plus the move gives 430 and 279.
            EXPECT_EQ(qen::Mouse::x(), 430);
            EXPECT_EQ(qen::Mouse::y(), 279);
            // Pixels times 50 frames a second over 3000.
            const OID axes = mouse().Get(qen::ix::axes);
            // 30 × 50 / 3000 = 0.5 and -21 × 50 / 3000 = -0.35.
            EXPECT_FLOAT_EQ(static_cast<float>(axes.Get(OID(0)).Get(qen::ix::value)), 0.5f);
            EXPECT_FLOAT_EQ(static_cast<float>(axes.Get(OID(1)).Get(qen::ix::value)), -0.35f);
            EXPECT_EQ(pointer(), std::make_pair(centreX, centreY));
        },
        [&] {
            // A still mouse moves nothing.
            EXPECT_EQ(qen::Mouse::deltax(), 0);
            EXPECT_EQ(qen::Mouse::deltay(), 0);
            EXPECT_EQ(static_cast<float>(mouse().Get(qen::ix::axes).Get(OID(0)).Get(qen::ix::value)), 0.0f);
            // With the pointer back at the centre, x reads 400 again.
            EXPECT_EQ(qen::Mouse::x(), 400);
        },
    });
}

TEST_F(InputTest, FreePointerGivesItsPlaceOnly) {
    // A visible pointer moved to (110, 70) on the desktop reads (10, 20) in the window. No deltas
    // or axis values are written and the pointer is not moved. Once hidden, the next frame treats
    // its distance from the centre as a move: 110 - 500 = -390 and 70 - 350 = -280. It then warps
    // the pointer to (500, 350).
    start("qen(window) = {(x, 100), (y, 50)}; qen(mouse) = {(visible, true)};");
    ASSERT_TRUE(qen::GameWindow::exists()) << qen::cout.str();
    runFrames({
        [] { SDL_WarpMouseGlobal(110, 70); },
        [] {
            EXPECT_EQ(qen::Mouse::x(), 10);
            EXPECT_EQ(qen::Mouse::y(), 20);
            EXPECT_EQ(mouse().Get(qen::ix::deltax), tulve::Null);
            EXPECT_EQ(mouse().Get(qen::ix::axes).Get(OID(0)).Get(qen::ix::value), tulve::Null);
            EXPECT_EQ(pointer(), std::make_pair(110, 70)) << "a free pointer stays where it is";
            // Captured from the next frame on.
            qen::Mouse::visible(false);
        },
        [] {
            EXPECT_EQ(qen::Mouse::deltax(), -390);
            EXPECT_EQ(qen::Mouse::deltay(), -280);
            EXPECT_EQ(pointer(), std::make_pair(500, 350));
        },
    });
}

} // namespace
} // namespace windowtest
