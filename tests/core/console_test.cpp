// The console: the message stream drained into its scroll-back, the line editor and its
#include "src/input/keynames.h"
// history, typed statements run by its parser, the keys it takes from the game, standard
// output redirected into the stream, and the overlay it draws in a real game's window.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "objectdb/tulve.h"
#include "src/engine/console.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/input/keyboard.h"
#include "support/database_fixture.h"
#include "window/window_fixture.h"

using qen::Console;
using qen::Keyboard;
using tulve::OID;
using tulve::QEN;

namespace {

// Raw codes of a United Kingdom keyboard: the shifted characters the console knows, and the
// key that gives each.
const struct {
    // Each entry pairs a character with the key that gives it under shift; type() looks a
    // character up by its shifted field and presses the plain key with shift held.
    char shifted, plain;
} SHIFTED_KEYS[] = {{'~', '#'}, {'<', ','}, {'_', '-'}, {'>', '.'}, {')', '0'}, {'"', '2'}, {'%', '5'},
                    {'&', '7'}, {'*', '8'}, {'(', '9'}, {':', ';'}, {'+', '='}, {'{', '['}, {'|', '\\'},
                    {'}', ']'}};

class ConsoleTest : public testsupport::DatabaseTest {
protected:
    // The diagnostics handler is set so that parser reports go through qen::Log into the console's
    // stream, where they come back as "@err" rows in the tests below.
    void SetUp() override {
        DatabaseTest::SetUp();
        tulve::Diagnostics::setHandler(&qen::Log::report); // as the game does
        qen::createIndices();
        Keyboard::initialise();
        // Emptying qen::cout and clearing its flags keeps text or a failed state left by an
        // earlier test from being drained into this one.
        qen::cout.str("");
        qen::cout.clear();
    }
    void TearDown() override {
        // Console::finalise runs before the database fixture tears down; it empties the
        // scroll-back and hands standard output back.
        Console::finalise();
        qen::cout.str("");
        qen::cout.clear();
        tulve::Diagnostics::setHandler(nullptr);
        DatabaseTest::TearDown();
    }

    static OID console() { return QEN.Get(qen::ix::console); }
    static OID keys() { return QEN.Get(qen::ix::keyboard).Get(qen::ix::keys); }

    // The stored lines, oldest first, as they sit behind the next slot.
    static std::vector<std::string> rows() {
        std::vector<std::string> found;
        // Slot s_bottomline is the next to be written, so the walk starts 999 slots behind it and
        // ends one slot behind it; with s_bottomline 4, back 999 reads slot 5 and back 1 reads
        // slot 3.
        for (int back = Console::MAX_LINES - 1; back >= 1; --back) {
            const std::string& line =
                Console::s_lines[(Console::s_bottomline - back + Console::MAX_LINES) % Console::MAX_LINES];
            // Empty slots are skipped, so a ring that has not filled up yields only the lines
            // written so far.
            if (!line.empty()) found.push_back(line);
        }
        return found;
    }

    // A full tap: the key goes down and up again, as the game's input would report it.
    static void press(int raw) {
        Keyboard::keyDown(OID::FromChar(static_cast<char>(raw)));
        Keyboard::keyUp(OID::FromChar(static_cast<char>(raw)));
    }
    static void press(const char* name) { press(qen::KeyNames::rawCode(name)); }
    // Types text key by key as a person would, holding shift where the keyboard needs it.
    static void type(const std::string& text) {
        for (char c : text) {
            char plain = c;
            // An upper-case letter is typed as its lower-case key under shift, for example 'A' +
            // 32 gives 'a'.
            bool shift = c >= 'A' && c <= 'Z';
            if (shift) plain = static_cast<char>(c + 32);
            for (const auto& k : SHIFTED_KEYS) {
                if (k.shifted == c) {
                    plain = k.plain;
                    shift = true;
                }
            }
            const char name[2] = {plain, 0};
            // A space is sent as raw code 32 rather than looked up by name.
            const int raw = plain == ' ' ? 32 : qen::KeyNames::rawCode(name);
            // A fatal assertion only leaves type(), so the calling test goes on with what was
            // typed so far.
            ASSERT_NE(raw, -1) << "no key types '" << c << "'";
            // Raw code 16 is held down around the tap whenever the character needs shift.
            if (shift) Keyboard::keyDown(OID::FromChar(16));
            press(raw);
            if (shift) Keyboard::keyUp(OID::FromChar(16));
        }
    }
    // Opens the console, types a line and enters it, then drains the stream.
    static void enter(const std::string& text) {
        // The grave accent toggles the console, so it is pressed only when the console is closed;
        // pressing it on an open console would close it.
        if (!Console::enabled()) press("`");
        type(text);
        press("return");
        // Drawing drains the stream, so the echoed line and any report reach the scroll-back
        // before rows() reads it.
        Console::draw();
    }
};

// Settings ---------------------------------------------------------------------

TEST_F(ConsoleTest, InitialiseFillsInMissingSettings) {
    Console::initialise();
    // Without a script, initialise writes 20 rows at x = 20, a 12-point courier font that is not
    // bold, and a blue background at half alpha.
    EXPECT_EQ(console().Get(qen::ix::lines), OID(20));
    EXPECT_EQ(console().Get(qen::ix::x), OID(20));
    const OID font = console().Get(qen::ix::font);
    ASSERT_NE(font, tulve::Null);
    EXPECT_STREQ(static_cast<const char*>(tulve::tstring(font.Get(qen::ix::name))), "courier");
    EXPECT_EQ(font.Get(qen::ix::size), OID(12));
    EXPECT_EQ(font.Get(qen::ix::bold), tulve::False);
    const qen::Colour bg = Console::bgcolour();
    EXPECT_EQ(bg.r, 0.0f);
    EXPECT_EQ(bg.g, 0.0f);
    EXPECT_EQ(bg.b, 0.5f);
    EXPECT_EQ(bg.a, 0.5f);
    EXPECT_EQ(Console::position().y, 0.0f);
    EXPECT_FALSE(Console::enabled());
    EXPECT_FALSE(Console::showDebug());
}

TEST_F(ConsoleTest, InitialiseKeepsWhatAScriptSet) {
    // The script sets only the red part of the background colour and turns on visibility, yet the
    // console still starts closed.
    run("qen(console) = {(lines, 5), (x, 3), (visible, true), (bgcolour, {(r, 1.0)})};");
    Console::initialise();
    EXPECT_EQ(Console::lines(), 5);
    EXPECT_EQ(Console::position().x, 3.0f);
    EXPECT_EQ(Console::bgcolour().r, 1.0f);
    EXPECT_TRUE(Console::visible());
    EXPECT_FALSE(Console::enabled());
}

// Until a script writes visible, visibility reports whatever enabled holds; once written, the
// stored value wins and enabled stays false.
TEST_F(ConsoleTest, VisibleFollowsEnabledUntilAScriptSetsIt) {
    Console::initialise();
    EXPECT_FALSE(Console::visible());
    Console::enabled(true);
    EXPECT_TRUE(Console::visible());
    Console::enabled(false);
    EXPECT_FALSE(Console::visible());
    run("qen(console)(visible) = true;");
    EXPECT_TRUE(Console::visible());
    EXPECT_FALSE(Console::enabled());
}

TEST_F(ConsoleTest, WritersStoreTheirSettings) {
    Console::initialise();
    Console::lines(7);
    Console::showDebug(true);
    // The position is stored as the x and y attributes of the console object, as the checks below
    // read them back.
    Console::position(qen::Vector3D(4.5f, 6, 0));
    Console::bgcolour(qen::Colour(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(Console::lines(), 7);
    EXPECT_TRUE(Console::showDebug());
    EXPECT_EQ(console().Get(qen::ix::x), OID(4.5f));
    EXPECT_EQ(console().Get(qen::ix::y), OID(6.0f));
    EXPECT_EQ(Console::bgcolour().g, 0.5f);
}

// Draining the stream ----------------------------------------------------------------

TEST_F(ConsoleTest, RowsShownAreWhatTheWindowAndTheScrollBackHold) {
    Console::initialise();
    // The expected count is the smallest of the lines setting, the window height divided by the
    // font size, and the 1000-slot ring, and never below 0: 480 / 12 = 40 caps 41 and 2000000000,
    // 4000 / 1 = 4000 is capped at 1000, and a font size of 0 or a window height of 0 shows
    // nothing.
    const struct {
        int lines, fontSize, windowHeight, shown;
    } CASES[] = {
        {20, 12, 480, 20},  {2000000000, 12, 480, 40}, {41, 12, 480, 40}, {-3, 12, 480, 0},
        {5000, 1, 4000, 1000}, {20, 0, 480, 0},        {20, 12, 0, 0},
    };
    for (const auto& c : CASES) {
        Console::lines(c.lines);
        EXPECT_EQ(Console::rowsShown(c.fontSize, c.windowHeight), c.shown)
            << c.lines << " lines of " << c.fontSize << " pixels in " << c.windowHeight;
    }
}

TEST_F(ConsoleTest, DrainsLinesWithTheirCategoriesAndDropsDebugUnlessAsked) {
    Console::initialise();
    // An error gets "@err Error: " in front of it, a warning "@war " and a developer note "@dev ",
    // while debug text is dropped because showDebug is off.
    qen::cout << qen::ERR << "Invalid TGA file: " << "a.tga" << "\n";
    qen::cout << qen::WARN << "careful\n" << qen::DBG << "hidden\n" << qen::DEV << "note\n";
    // Pieces written without a line feed between them become one line, and the empty lines leave
    // nothing that rows() returns.
    qen::cout << "plain\n\n\n" << "joined " << "line\n";
    Console::draw();
    EXPECT_EQ(rows(), (std::vector<std::string>{"@err Error: Invalid TGA file: a.tga", "@war careful",
                                                "@dev note", "plain", "joined line"}));
    // After draining, the slot at s_bottomline stays empty, ready for the next line.
    EXPECT_TRUE(Console::s_lines[Console::s_bottomline].empty());

    // Once showDebug is on, debug text is kept with an "@dbg " prefix.
    Console::showDebug(true);
    qen::cout << qen::DBG << "shown\n";
    Console::draw();
    EXPECT_EQ(rows().back(), "@dbg shown");
    // The drain leaves qen::cout usable, so the next frame's output is written normally.
    EXPECT_TRUE(qen::cout.good()) << "the stream is ready for the next frame";
}

TEST_F(ConsoleTest, AMessageWithoutALineFeedJoinsTheNextOneOfTheSameFrame) {
    Console::initialise();
    // With no line feed, the next category's prefix lands in the middle of the same row, as the
    // expected text shows.
    qen::cout << qen::ERR << "Cannot create more than one game.";
    qen::cout << qen::WARN << "next\n";
    Console::draw();
    EXPECT_EQ(rows(), (std::vector<std::string>{"@err Error: Cannot create more than one game.@war next"}));
    // A frame that ends on such a message shows it as a row of its own.
    qen::cout << "unfinished";
    // This frame ends on "unfinished", so the drain stores it as a row; "rest" in the next frame
    // becomes a row of its own.
    Console::draw();
    qen::cout << "rest\n";
    Console::draw();
    EXPECT_EQ(rows().back(), "rest");
}

TEST_F(ConsoleTest, LongLinesContinueOnTheNextRows) {
    Console::initialise();
    // 399 characters fit exactly in one row, and longer text is cut into rows of 399 with the
    // remainder on a last row.
    const std::string exact(399, 'a');
    const std::string longer = std::string(399, 'b') + std::string(399, 'c') + "tail";
    qen::cout << exact << "\n" << longer << "\nafter\n";
    Console::draw();
    EXPECT_EQ(rows(), (std::vector<std::string>{exact, std::string(399, 'b'), std::string(399, 'c'), "tail",
                                                "after"}));
}

TEST_F(ConsoleTest, TheRingOverwritesItsOldestLines) {
    Console::initialise();
    // 1005 lines go into a 1000-slot ring, so the oldest ones are overwritten.
    for (int i = 0; i < 1005; ++i) qen::cout << "line " << i << "\n";
    Console::draw();
    // The bottom slot starts at 999 and moves one slot per line: (999 + 1005) % 1000 = 4.
    EXPECT_EQ(Console::s_bottomline, (999 + 1005) % 1000);
    const std::vector<std::string> kept = rows();
    ASSERT_EQ(kept.size(), 999u) << "the next slot is always empty";
    EXPECT_EQ(kept.front(), "line 6");
    EXPECT_EQ(kept.back(), "line 1004");
}

TEST_F(ConsoleTest, StandardOutputWritesIntoTheStreamWhileTheConsoleExists) {
    // The capture sees only what reaches the real standard output, which is text written before
    // initialise and after finalise.
    testsupport::CapturedOutput captured;
    std::cout << "before\n";
    Console::initialise();
    std::cout << "during\n";
    // Standard error is not redirected, so this text reaches the capture and not the console.
    std::cerr << "error stream\n";
    Console::draw();
    const std::vector<std::string> shown = rows();
    Console::finalise();
    std::cout << "after\n";
    // The scroll-back is read into shown before finalise, because finalise empties it.
    EXPECT_TRUE(Console::s_lines.empty()) << "the scroll-back went with finalise";
    EXPECT_EQ(captured.out(), "before\nafter\n");
    EXPECT_EQ(captured.err(), "error stream\n");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "during"), shown.end());
}

// Typing ----------------------------------------------------------------------------

TEST_F(ConsoleTest, GraveAccentOpensAndClosesAndKeysStayWithTheConsole) {
    Console::initialise();
    // While the console is closed, a tap is recorded in the keyboard's keys map, where a key that
    // has been released reads false.
    press("a");
    EXPECT_EQ(keys().Get(OID::FromChar('a')), tulve::False) << "closed: keys reach the game";
    press("`");
    EXPECT_TRUE(Console::enabled());
    // The toggle key opens the console and leaves no entry of its own in the keys map.
    EXPECT_EQ(keys().Get(OID::FromChar('`')), tulve::Null) << "the grave accent is not recorded";

    // While the console is open, key presses go to the line editor and not to the keys map; a
    // capital 'B' without shift types a lower-case b.
    Keyboard::keyDown(OID::FromChar('B'));
    Keyboard::keyDown(OID::FromChar(static_cast<char>(165)));
    EXPECT_EQ(keys().Get(OID::FromChar('b')), tulve::Null);
    EXPECT_EQ(keys().Get(Keyboard::KEY_LEFT), tulve::Null);
    // The key 'a' still reads false from the earlier tap, so this release reached only the
    // console.
    Keyboard::keyUp(OID::FromChar('A'));
    EXPECT_EQ(keys().Get(OID::FromChar('a')), tulve::False) << "releases do not reach it either";
    // The second key press left the cursor at 0, in front of the b, and recorded nothing.
    EXPECT_EQ(Console::s_curline, "b");
    EXPECT_EQ(Console::s_curpos, 0);

    press("`");
    EXPECT_FALSE(Console::enabled());
    EXPECT_EQ(Console::s_curline, "b") << "the line survives closing";
    press(96); // keypad 0 with Num Lock gives the same character
    EXPECT_TRUE(Console::enabled());
}

TEST_F(ConsoleTest, TypedStatementsRunThroughTheConsolesParser) {
    Console::initialise();
    // The game object must exist before the console's statements write into it through %using.
    run("qen(game) = {};");
    enter("%using qen(game);");
    enter("current(score) = 15;");
    // One parser serves all the console's lines, so the %using from the previous entry still
    // applies here.
    EXPECT_EQ(QEN.Get(OID("game")).Get(OID("score")), OID(15)) << "%using carries over to the next line";
    enter("current(Name) = \"Ann Lee\";");
    EXPECT_STREQ(static_cast<const char*>(tulve::tstring(QEN.Get(OID("game")).Get(OID("Name")))), "Ann Lee");
    EXPECT_EQ(rows(), (std::vector<std::string>{"%using qen(game);", "current(score) = 15;",
                                                "current(Name) = \"Ann Lee\";"}));
    // Entering a line empties the editor and puts the cursor back at the start.
    EXPECT_EQ(Console::s_curline, "");
    EXPECT_EQ(Console::s_curpos, 0);
}

// Each line run is a line of the console's script, which its reports name.
TEST_F(ConsoleTest, ALineThatDoesNotParseIsFollowedByAnErrorRow) {
    Console::initialise();
    enter("qen(first) = 1;");
    enter("qen(first) = 1; = 2;");
    const std::vector<std::string> shown = rows();
    // The three rows are the two echoed lines followed by the report.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], "qen(first) = 1; = 2;");
    EXPECT_EQ(shown.back(), "@err Error: console: line 2: Invalid statement or macro");
    EXPECT_EQ(QEN.Get(OID("first")), OID(1)) << "statements before the error took effect";
}

TEST_F(ConsoleTest, QueryResultsArriveThroughStandardOutput) {
    Console::initialise();
    // The query prints its result on standard output, which the console redirects into its stream,
    // so the result arrives as the row after the echo.
    run("qen(game) = 42;");
    enter("%query qen(game);");
    const std::vector<std::string> shown = rows();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[1].find("42"), std::string::npos) << shown[1];
}

TEST_F(ConsoleTest, ShiftMapsLettersAndTheKeyboardsSymbols) {
    Console::initialise();
    press("`");
    // Every character in the shift table, plus a capital letter, goes through type(), which holds
    // shift where needed.
    type("Az~<_>)\"%&*(:+{|}");
    // Shift held over '1' and '/' still gives '1' and '/', because neither key appears in the
    // table; the last '1' is pressed without shift.
    Keyboard::keyDown(OID::FromChar(16));
    press("1");
    press("/");
    Keyboard::keyUp(OID::FromChar(16));
    press("1");
    EXPECT_EQ(Console::s_curline, "Az~<_>)\"%&*(:+{|}1/1") << "keys outside the table keep their character";
}

TEST_F(ConsoleTest, NamedKeysWithoutAnActionTypeNothing) {
    Console::initialise();
    press("`");
    // None of these keys types a character, and none of them, escape included, closes the console.
    for (const char* name : {"escape", "ctrl", "F1", "insert", "pause", "tab", "altgr"}) press(name);
    EXPECT_EQ(Console::s_curline, "");
    EXPECT_TRUE(Console::enabled());
}

TEST_F(ConsoleTest, CursorMovesAndEditsInTheMiddleOfTheLine) {
    Console::initialise();
    press("`");
    // Backspace and delete on an empty line change nothing.
    press("bkspace");
    press("delete");
    EXPECT_EQ(Console::s_curline, "");
    type("acd");
    press("delete");
    EXPECT_EQ(Console::s_curline, "acd") << "delete at the end does nothing";
    // Worked trace: the cursor starts at 3 after "acd", two presses of left bring it to 1, and
    // typing b there gives "abcd" with the cursor at 2.
    press("left");
    press("left");
    type("b");
    EXPECT_EQ(Console::s_curline, "abcd");
    EXPECT_EQ(Console::s_curpos, 2);
    // Home moves the cursor to 0, where left stays; backspace at 0 does nothing and delete removes
    // the 'a'.
    press("home");
    press("left");
    EXPECT_EQ(Console::s_curpos, 0);
    press("bkspace");
    press("delete");
    EXPECT_EQ(Console::s_curline, "bcd");
    // End moves the cursor to 3, where right stays, and backspace then removes the 'd'.
    press("end");
    press("right");
    EXPECT_EQ(Console::s_curpos, 3);
    press("bkspace");
    EXPECT_EQ(Console::s_curline, "bc");
}

TEST_F(ConsoleTest, AFullLineTakesNoMoreCharacters) {
    Console::initialise();
    press("`");
    // The editor stops taking characters at 399, the same width as a stored row, so the 400th
    // press is ignored.
    for (int i = 0; i < 400; ++i) press("x");
    EXPECT_EQ(Console::s_curline, std::string(399, 'x'));
}

TEST_F(ConsoleTest, HistoryBrowsesBackToTheFirstEntryAndForwardToTheEmptySlot) {
    Console::initialise();
    enter("a = 1;");
    enter("b = 2;");
    // Entering an empty line still fills history slot 2, so s_lastsaved is 3, but nothing is
    // echoed.
    enter("");
    EXPECT_EQ(Console::s_lastsaved, 3) << "an empty line takes a slot too";
    EXPECT_EQ(rows().size(), 2u) << "but leaves no row";
    // Browsing up from slot 3 reads slot 2 (""), then slot 1, then slot 0, and stays at slot 0;
    // the cursor is placed at the end of each recalled line.
    const std::vector<std::string> up = {"", "b = 2;", "a = 1;", "a = 1;"};
    for (const std::string& expected : up) {
        press("up");
        EXPECT_EQ(Console::s_curline, expected);
        EXPECT_EQ(Console::s_curpos, static_cast<int>(expected.size()));
    }
    EXPECT_EQ(Console::s_cursaved, 0);
    // Browsing down reads slot 1, then slot 2 (""), then the empty current slot 3, and stays
    // there.
    const std::vector<std::string> down = {"b = 2;", "", "", ""};
    for (const std::string& expected : down) {
        press("down");
        EXPECT_EQ(Console::s_curline, expected);
    }
    EXPECT_EQ(Console::s_cursaved, 3);
}

TEST_F(ConsoleTest, PageKeysScrollInStepsOfFiveWithinTheRing) {
    Console::initialise();
    press("`");
    // Each page-up moves back 5 rows; 200 presses would reach 1000, but the offset stops at 995,
    // the last step that fits the 1000-slot ring.
    for (int i = 0; i < 200; ++i) press("pgup");
    EXPECT_EQ(Console::s_displine, 995);
    press("pgdown");
    EXPECT_EQ(Console::s_displine, 990);
    // Page-down moves forward 5 rows and stops at 0, the newest rows.
    for (int i = 0; i < 300; ++i) press("pgdown");
    EXPECT_EQ(Console::s_displine, 0);
}

// In a game ---------------------------------------------------------------------------

class ConsoleGameTest : public windowtest::WindowTest {
protected:
    static constexpr int W = 640, H = 480;
    // The console's settings of the frame: 20 rows of 12 pixels, no offset.
    static std::string window() { return "qen(window) = {(width, 640), (height, 480)};"; }

    struct Pixel {
        int r, g, b;
    };
    // The pixel is read from the back buffer, where the frame was drawn; OpenGL counts y from the
    // bottom row of the window.
    static Pixel pixel(int x, int y) {
        unsigned char p[4] = {};
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    // Pixels of a colour within a band of window rows.
    static int count(int bottom, int top, Pixel colour) {
        // The band is top - bottom rows of W pixels at 4 bytes each; an alignment of 1 packs the
        // rows with no padding between them.
        std::vector<unsigned char> rgba(W * (top - bottom) * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, bottom, W, top - bottom, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int n = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            // A channel matches when it is within 2 of the target, and each pixel whose three
            // channels all match adds 1 to the count.
            n += std::abs(rgba[i] - colour.r) <= 2 && std::abs(rgba[i + 1] - colour.g) <= 2 &&
                 std::abs(rgba[i + 2] - colour.b) <= 2;
        }
        return n;
    }
};

TEST_F(ConsoleGameTest, OverlayCoversItsRowsAndShowsWarningsAndThePrompt) {
    start(window());
    // The first frame writes the warning, the second opens the console with raw key 223 (as the
    // assertion below confirms), and the third draws with the console open.
    runFrames({[] { qen::cout << qen::WARN << "orange words\n"; },
               [] { Keyboard::keyDown(OID::FromChar(static_cast<char>(223))); }, [] {}});
    ASSERT_TRUE(Console::enabled());
    // The background, half transparent over black, reaches from the top down to
    // 480 - 12 * 22 = 216; the strip up to 480 - 12 * 19.5 = 246 behind the input line is
    // covered twice.
    EXPECT_EQ(pixel(600, 210).b, 0);
    // Blue at alpha 0.5 over black gives 0.5 × 127.5 ≈ 64 where the background is drawn once, and
    // 0.5 × 127.5 + 0.5 × 64 ≈ 96 where it is drawn twice.
    EXPECT_NEAR(pixel(600, 220).b, 96, 1);
    EXPECT_NEAR(pixel(600, 250).b, 64, 1);
    EXPECT_NEAR(pixel(600, 470).b, 64, 1);
    EXPECT_EQ(pixel(600, 470).r, 0);
    // The warning row: orange, the newest line sits one row above the blank row over the
    // input line, whose baseline is at 480 - 12 * 20 - 12 = 228.
    EXPECT_GT(count(228 + 24, 228 + 24 + 12, Pixel{204, 153, 0}), 10);
    // The prompt and cursor in white on the input row.
    EXPECT_GT(count(228 - 4, 228 + 12, Pixel{255, 255, 255}), 5);
}

TEST_F(ConsoleGameTest, MoreLinesThanTheWindowHoldsCoverTheWindowOnce) {
    // 40 rows of 12 pixels fill the 480: the background reaches below the bottom, and the strip
    // behind the input line, covered twice, ends 480 - 12 * 39.5 = 6 pixels above it.
    start(window() + "qen(console) = {(visible, true), (lines, 2000000000)};");
    runFrames({[] {}, [] {}});
    // Row 2 lies below the 6-pixel edge of the twice-covered strip but still reads 96, so the
    // background runs past the window's bottom edge.
    EXPECT_NEAR(pixel(600, 2).b, 96, 1);
    EXPECT_NEAR(pixel(600, 10).b, 64, 1);
    EXPECT_NEAR(pixel(600, 470).b, 64, 1);
}

TEST_F(ConsoleGameTest, VisibleSetByScriptShowsTheOverlayWithoutThePrompt) {
    start(window() + "qen(console) = {(visible, true)};");
    // Plain text is drawn in grey (204, 204, 204); the console is visible but not enabled.
    runFrames({[] { qen::cout << "grey words\n"; }, [] {}});
    EXPECT_FALSE(Console::enabled());
    EXPECT_NEAR(pixel(600, 300).b, 64, 1);
    EXPECT_GT(count(228 + 24, 228 + 24 + 12, Pixel{204, 204, 204}), 10);
    // The prompt and cursor are white and appear only when the console is enabled, so no pixel in
    // the whole window is white.
    EXPECT_EQ(count(0, H, Pixel{255, 255, 255}), 0);
}

TEST_F(ConsoleGameTest, ClosedConsoleDrawsNothingButStillDrains) {
    start(window());
    // The console is closed, so nothing is drawn, but the frame still drains the stream and drops
    // the debug line.
    runFrames({[] { qen::cout << qen::DBG << "dropped\n" << "kept\n"; }, [] {}});
    EXPECT_EQ(pixel(600, 300).b, 0);
    // (s_bottomline + 999) % 1000 is the slot just behind the next slot, which holds the newest
    // row.
    EXPECT_EQ(Console::s_lines[(Console::s_bottomline + 999) % 1000], "kept");
}

TEST_F(ConsoleGameTest, KeysTypedThroughThePumpRunAsAStatement) {
    start(window());
    SDL_Event e{};
    // Each event is built from a zeroed SDL_Event, so no field from an earlier event carries over.
    const auto key = [&](SDL_Keycode code, SDL_Scancode scan, Uint32 type) {
        e = SDL_Event{};
        e.type = type;
        e.key.keysym.sym = code;
        e.key.keysym.scancode = scan;
        // SDL_PushEvent copies the event into SDL's queue, so e can be reused for the next key.
        SDL_PushEvent(&e);
    };
    const auto tap = [&](SDL_Keycode code, SDL_Scancode scan) {
        key(code, scan, SDL_KEYDOWN);
        key(code, scan, SDL_KEYUP);
    };
    // Frame one opens the console; frame two types "qen(x)=7;" with the left shift for '(' and the
    // right shift for ')', then presses return; the last two frames let the statement run.
    runFrames({[&] { tap(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE); },
               [&] {
                   tap(SDLK_q, SDL_SCANCODE_Q);
                   tap(SDLK_e, SDL_SCANCODE_E);
                   tap(SDLK_n, SDL_SCANCODE_N);
                   key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, SDL_KEYDOWN);
                   tap(SDLK_9, SDL_SCANCODE_9);
                   key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, SDL_KEYUP);
                   tap(SDLK_x, SDL_SCANCODE_X);
                   key(SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, SDL_KEYDOWN);
                   tap(SDLK_0, SDL_SCANCODE_0);
                   key(SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, SDL_KEYUP);
                   tap(SDLK_EQUALS, SDL_SCANCODE_EQUALS);
                   tap(SDLK_7, SDL_SCANCODE_7);
                   tap(SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON);
                   tap(SDLK_RETURN, SDL_SCANCODE_RETURN);
               },
               [] {}, [] {}});
    // The console stays open after the statement runs, and 'x' was never recorded in the keys map
    // because the open console took it.
    EXPECT_TRUE(Console::enabled());
    EXPECT_EQ(QEN.Get(OID("x")), OID(7));
    EXPECT_EQ(QEN.Get(qen::ix::keyboard).Get(qen::ix::keys).Get(OID::FromChar('x')), tulve::Null);
}

TEST_F(ConsoleGameTest, StandardOutputIsRedirectedOnlyWhileTheGameRuns) {
    testsupport::CapturedOutput captured;
    start(window());
    // No frame has run, so the redirected text is still in qen::cout, undrained.
    std::cout << "inside\n";
    // Destroying the game ends the redirection, so the next write reaches the real standard
    // output.
    m_game.reset();
    std::cout << "outside\n";
    EXPECT_EQ(captured.out(), "outside\n");
    EXPECT_NE(qen::cout.str().find("inside\n"), std::string::npos);
}

TEST_F(ConsoleGameTest, TheServerConfigurationHasAConsoleWithoutAWindow) {
    testsupport::CapturedOutput captured;
    // The server setting starts a game with a console but no window.
    start("qen(server) = true;");
    runFrames({[] { std::cout << "served\n"; }, [] {}});
    EXPECT_FALSE(qen::GameWindow::exists());
    EXPECT_NE(QEN.Get(qen::ix::console), tulve::Null);
    // The frames drain the redirected standard output into the scroll-back, so nothing reaches the
    // capture.
    EXPECT_EQ(Console::s_lines[(Console::s_bottomline + 999) % 1000], "served");
    EXPECT_EQ(captured.out(), "");
    // The console hands standard output back to the capture, which must still exist then.
    m_game.reset();
}

} // namespace
