// The in-game console: drains the message stream into a scroll-back every frame and draws
// the newest lines over the scene, coloured by category; while enabled it owns the keyboard
// and runs each entered line through its own script parser. Its settings live in QEN.console
// and are read afresh every frame.
#pragma once

#include <streambuf>
#include <string>
#include <vector>

#include "objectdb/oid.h"
#include "src/world/colour.h"
#include "src/world/vector3d.h"

namespace tulve {
class Parser;
}

namespace qen {

class Font;

class Console {
public:
    static constexpr int MAX_LINES = 1000;   // slots of the scroll-back ring
    static constexpr int MAX_SAVED = 100;    // slots of the history
    static constexpr int LINE_CHARS = 399;   // characters a line holds
    static constexpr int SCROLL_STEP = 5;

    // Fills in missing settings, makes the buffers and the parser, and makes standard
    // output write into the message stream until finalise.
    static void initialise();
    static void finalise();
    // Drains the message stream into the scroll-back; then, while visible and a window
    // exists, draws the overlay.
    static void draw();
    static void keyDown(const tulve::OID& key);
    static void keyUp(const tulve::OID& key);

    // Line editing at the cursor.
    static void insert(char c);
    static void remove();
    static void removedel();
    // Runs the line being typed; a parse error becomes an error line on the message stream.
    static void execute();

    static bool enabled();
    static bool visible();
    static bool showDebug();
    static int lines();
    // The text rows drawn: lines, but no more than the window's height holds in rows of the
    // font's size, nor than the scroll-back has.
    static int rowsShown(int fontSize, int windowHeight);
    static Font* font();
    static Colour bgcolour();
    // (x, y, 0).
    static Vector3D position();
    static void enabled(bool on);
    static void visible(bool on);
    static void showDebug(bool on);
    static void lines(int count);
    static void font(Font* f);
    static void bgcolour(const Colour& c);
    static void position(const Vector3D& p);

    // The scroll-back ring; slot s_bottomline takes the next line, the slots behind it
    // hold the newest lines. s_displine: how many lines the view is scrolled back.
    static std::vector<std::string> s_lines;
    static int s_bottomline;
    static int s_displine;
    // The line being typed and the cursor in it.
    static std::string s_curline;
    static int s_curpos;
    static bool s_shift;
    // Entered lines; s_lastsaved takes the next one, s_cursaved is the one browsed to.
    static std::vector<std::string> s_saved;
    static int s_lastsaved;
    static int s_cursaved;
    static tulve::Parser* s_par;
    static int s_executed; // lines run, which number them in what they report
    static std::streambuf* s_oldcout;

private:
    static void fillDefaults();
    static void drain();
    static void drawOverlay();
    static void drawRows(const Font& font, int size, int count, const Vector3D& p, int height);
    static void drawInput(const Font& font, int size, int count, const Vector3D& p, int height);
    static void enter();
    static void browse(int slot);
    static void insertKey(const tulve::OID& key);
};

} // namespace qen
