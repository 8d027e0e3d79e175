/*
 * Runs the in-game console. Each frame, draw drains the message stream into a fixed ring of line
 * slots and, when visible, paints them over the scene, coloured by category prefix, with the input
 * row below. While the console is enabled, the keyboard sink routes every key to keyDown, which
 * edits the typed line, scrolls, browses a ring of entered lines or runs a line through the shared
 * parser. Its settings live on the QEN console object and are read afresh on each use, so scripts
 * can change them at any time. initialise must run before draw or any key, and it points std::cout
 * at the message stream until finalise restores it.
 */
#include "console.h"

#include <GL/gl.h>

#include <algorithm>
#include <iostream>

#include "objectdb/definition.h"
#include "objectdb/parser.h"
#include "objectdb/tstring.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/render/font.h"
#include "src/render/overlay.h"
#include "src/input/keyboard.h"
#include "src/window/window.h"
#include "src/world/colours.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

// A ring of MAX_LINES slots; s_bottomline is the slot the next drained line goes into, and
// s_displine is how many slots back from it the lowest row shows.
std::vector<std::string> Console::s_lines;
int Console::s_bottomline = 0;
int Console::s_displine = 0;
std::string Console::s_curline;
int Console::s_curpos = 0;
bool Console::s_shift = false;
// A ring of entered lines: s_lastsaved is the slot the next entry fills, and s_cursaved is the
// slot being browsed.
std::vector<std::string> Console::s_saved;
int Console::s_lastsaved = 0;
int Console::s_cursaved = 0;
tulve::Parser* Console::s_par = nullptr;
int Console::s_executed = 0;
std::streambuf* Console::s_oldcout = nullptr;

namespace {

const int DEFAULT_LINES = 20;
const int DEFAULT_X = 20;
const int DEFAULT_FONT_SIZE = 12;
const char* const DEFAULT_FONT_NAME = "courier";
const Colour DEFAULT_BACKGROUND(0.0f, 0.0f, 0.5f, 0.5f);
const char GRAVE = '`';
// The prompt stands this many pixels left of the text.
const int PROMPT_OFFSET = 15;

OID settings() { return QEN.Get(ix::console); }

struct Category {
    const char* prefix;
    Colour colour;
};

// Lines are coloured by their first four characters, which are not drawn, nor the blank after.
const Category CATEGORIES[] = {
    {"@err", Colour(0.8f, 0.0f, 0.0f, 1.0f)},
    {"@war", Colour(0.8f, 0.6f, 0.0f, 1.0f)},
    {"@dbg", Colour(0.0f, 0.5f, 0.9f, 1.0f)},
    {"@dev", Colour(0.0f, 0.8f, 0.2f, 1.0f)},
};
const Colour PLAIN(0.8f, 0.8f, 0.8f, 1.0f);
const Colour WHITE(1, 1, 1, 1);
// The four category characters plus the blank after them.
const int PREFIX_CHARS = 5;

// Only four characters are compared, so "@war" matches the WARN prefix "@war " and "@err" matches
// "@err Error: ".
bool startsWith(const std::string& text, const char* prefix) { return text.compare(0, 4, prefix) == 0; }

void colour(const Colour& c) { glColor4f(c.r, c.g, c.b, c.a); }

// A United Kingdom keyboard's shifted characters besides the capitals.
const struct {
    char plain, shifted;
} SHIFTED[] = {
    {'#', '~'}, {',', '<'}, {'-', '_'}, {'.', '>'}, {'0', ')'}, {'2', '"'}, {'5', '%'}, {'7', '&'},
    {'8', '*'}, {'9', '('}, {';', ':'}, {'=', '+'}, {'[', '{'}, {'\\', '|'}, {']', '}'},
};

char shifted(char c) {
    // ASCII capitals lie 32 below the small letters: 'a' (97) becomes 'A' (65).
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    for (const auto& s : SHIFTED) {
        if (s.plain == c) return s.shifted;
    }
    return c;
}

void quad(float width, float bottom, float top) {
    glBegin(GL_QUADS);
    glVertex3f(0, bottom, 1);
    glVertex3f(width, bottom, 1);
    glVertex3f(width, top, 1);
    glVertex3f(0, top, 1);
    glEnd();
}

// The raster x after drawing text shows how far the text advanced, which drawInput uses to measure
// a character.
float rasterX() {
    float position[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    return position[0];
}

bool isOpen() { return Console::enabled(); }

void open() { Console::enabled(true); }

} // namespace

// Life -----------------------------------------------------------------------

void Console::initialise() {
    fillDefaults();
    // Slots are always MAX_LINES long; the lines setting only limits how many rows are drawn.
    s_lines.assign(MAX_LINES, std::string());
    s_bottomline = MAX_LINES - 1;
    s_displine = 0;
    s_saved.assign(MAX_SAVED, std::string());
    s_lastsaved = s_cursaved = 0;
    s_curline.clear();
    s_curpos = 0;
    s_shift = false;
    // Anything written to std::cout now lands in the message stream and reaches the console; the
    // old buffer is kept for finalise.
    s_oldcout = std::cout.rdbuf(&cout.buffer());
    s_par = new tulve::Parser;
    s_executed = 0;
    // While open the console takes every key; the grave accent opens it.
    static const Keyboard::Sink SINK{OID::FromChar('`'), &isOpen, &open, &keyDown, &keyUp};
    Keyboard::sink(&SINK);
}

void Console::fillDefaults() {
    DB::child(QEN, ix::console);
    DB::setDefault(settings(), ix::lines, OID(DEFAULT_LINES));
    if (settings().Get(ix::font) == tulve::Null) {
        // The font's engine object is made when it first draws, where a GL context exists.
        const OID made = DB::createObject();
        made.Set(ix::name, tulve::tstring(DEFAULT_FONT_NAME).oid());
        made.Set(ix::size, OID(DEFAULT_FONT_SIZE));
        made.Set(ix::bold, tulve::False);
        settings().Set(ix::font, made);
    }
    if (settings().Get(ix::visible) == tulve::Null) {
        // Without a value of its own, visible is defined from console.enabled.
        settings().Define(ix::visible, new tulve::Definition(QEN(ix::console)(ix::enabled)));
    }
    DB::setDefault(settings(), ix::x, OID(DEFAULT_X));
    if (settings().Get(ix::bgcolour) == tulve::Null) bgcolour(DEFAULT_BACKGROUND);
}

void Console::finalise() {
    // A null parser means initialise never ran or finalise already did, so a repeated call does
    // nothing.
    if (!s_par) return;
    // The sink is removed first, so no key can reach execute once the parser is deleted.
    Keyboard::sink(nullptr);
    delete s_par;
    s_par = nullptr;
    s_lines.clear();
    s_lines.shrink_to_fit();
    s_saved.clear();
    s_saved.shrink_to_fit();
    std::cout.rdbuf(s_oldcout);
    s_oldcout = nullptr;
}

// Drawing --------------------------------------------------------------------

void Console::draw() {
    // Drained every frame, even when nothing is drawn, so the text read is freed and lines keep
    // their order.
    drain();
    if (visible() && GameWindow::exists()) drawOverlay();
}

void Console::drain() {
    const bool keepDebug = showDebug();
    char text[LINE_CHARS + 1];
    while (cout.good()) {
        cout.getline(text, sizeof text);
        // A line too long for one slot continues in the next.
        if (cout.fail() && !cout.eof() && cout.gcount() == LINE_CHARS) cout.clear();
        std::string& slot = s_lines[s_bottomline];
        slot = text;
        // Debug lines are dropped as they are drained, so turning showdebug on later does not
        // bring back earlier ones.
        if (startsWith(slot, "@dbg") && !keepDebug) slot.clear();
        // An empty read, such as the one at the end of the stream, leaves the slot to be
        // overwritten by the next line.
        if (slot.empty()) continue;
        s_bottomline = (s_bottomline + 1) % MAX_LINES;
    }
    // Clears eof and fail, since a stream in a failed state would ignore the writes and reads of
    // later frames.
    cout.clear();
}

void Console::drawOverlay() {
    Font* f = font();
    if (!f) return;
    const int size = f->size();
    const int height = GameWindow::height();
    // With a 12-pixel font in a 600-pixel window, 50 rows fit; with lines at 20, 20 rows are
    // drawn.
    const int count = rowsShown(size, height);
    const Vector3D p = position();
    const int width = GameWindow::width();
    const Overlay overlay;
    glRasterPos2f(0, 0);
    colour(bgcolour());
    // Reaches from the window top down to two rows below the text rows, which leaves room for the
    // input row.
    const float bottom = static_cast<float>(height - size * (count + 2) - p.y);
    quad(static_cast<float>(width), bottom, static_cast<float>(height));
    // Drawn over the first quad down to half a row below the text rows, so the translucent colour
    // is deeper behind the text than behind the input row.
    quad(static_cast<float>(width), bottom, static_cast<float>(height - size * (count - 0.5) - p.y));
    drawRows(*f, size, count, p, height);
    if (enabled()) drawInput(*f, size, count, p, height);
}

int Console::rowsShown(int fontSize, int windowHeight) {
    const int fit = fontSize > 0 ? windowHeight / fontSize : 0;
    return std::clamp(lines(), 0, std::clamp(fit, 0, MAX_LINES));
}

// Row 0 is the lowest and shows the slot s_displine lines behind s_bottomline.
void Console::drawRows(const Font& f, int size, int count, const Vector3D& p, int height) {
    int slot = s_bottomline - s_displine;
    // Wraps backward around the ring, since s_displine can be larger than s_bottomline.
    if (slot < 0) slot += MAX_LINES;
    for (int row = 0; row < count; ++row) {
        const std::string& text = s_lines[slot];
        if (!text.empty()) {
            const Category* category = nullptr;
            for (const Category& c : CATEGORIES) {
                // The prefixes differ in their first four characters, so at most one category
                // matches.
                if (startsWith(text, c.prefix)) category = &c;
            }
            colour(category ? category->colour : PLAIN);
            // Height 600, size 12, 20 rows, y 0: row 0 is at 360 and row 19, the top one, at 588.
            glRasterPos2f(p.x, height - (size * (count - 1 - row) + p.y) - size);
            // min keeps the skip inside lines shorter than the prefix.
            f.draw(category ? text.c_str() + std::min<size_t>(PREFIX_CHARS, text.size()) : text.c_str());
        }
        slot = slot == 0 ? MAX_LINES - 1 : slot - 1;
    }
}

// The prompt, the cursor and the line being typed, on the row below the text rows.
void Console::drawInput(const Font& f, int size, int count, const Vector3D& p, int height) {
    // One row below row 0: 348 in the example above.
    const float y = height - (size * count + p.y) - size;
    colour(WHITE);
    glRasterPos2f(p.x - PROMPT_OFFSET, y);
    const float before = rasterX();
    f.draw(">  ");
    // The prompt's advance divided by its three characters places the cursor by column, which
    // matches the text only where every character has the same width.
    const float charWidth = (rasterX() - before) / 3;
    glRasterPos2f(p.x + s_curpos * charWidth, y);
    f.draw("_");
    glRasterPos2f(p.x, y);
    f.draw(s_curline.c_str());
}

// Keys ---------------------------------------------------------------------------

void Console::keyDown(const OID& key) {
    // Only closes; opening is done by the sink's open callback while the console is closed.
    if (static_cast<char>(key) == GRAVE) {
        enabled(false);
    } else if (key == Keyboard::KEY_SHIFT || key == Keyboard::KEY_RSHIFT) {
        s_shift = true;
    } else if (key == Keyboard::KEY_UP) {
        if (s_cursaved > 0) browse(s_cursaved - 1);
    } else if (key == Keyboard::KEY_DOWN) {
        if (s_cursaved < s_lastsaved) browse(s_cursaved + 1);
    } else if (key == Keyboard::KEY_LEFT) {
        if (s_curpos > 0) --s_curpos;
    } else if (key == Keyboard::KEY_HOME) {
        s_curpos = 0;
    } else if (key == Keyboard::KEY_END) {
        s_curpos = static_cast<int>(s_curline.size());
    } else if (key == Keyboard::KEY_PGUP) {
        // Scrolling back stops short of MAX_LINES, so the starting slot in drawRows stays within
        // one wrap.
        if (s_displine < MAX_LINES - SCROLL_STEP) s_displine += SCROLL_STEP;
    } else if (key == Keyboard::KEY_PGDOWN) {
        s_displine = std::max(0, s_displine - SCROLL_STEP);
    } else if (key == Keyboard::KEY_RIGHT) {
        if (s_curpos < static_cast<int>(s_curline.size())) ++s_curpos;
    } else if (key == Keyboard::KEY_DEL) {
        removedel();
    } else if (key == Keyboard::KEY_RETURN) {
        enter();
    } else if (key == Keyboard::KEY_BKSPACE) {
        remove();
    } else if (key != Keyboard::KEY_TAB) {
        // Tab is ignored; every other key goes to insertKey, which filters out what has no
        // printable character.
        insertKey(key);
    }
}

void Console::keyUp(const OID& key) {
    if (key == Keyboard::KEY_SHIFT || key == Keyboard::KEY_RSHIFT) s_shift = false;
}

// The history line is copied, so editing it leaves the saved entry unchanged.
void Console::browse(int slot) {
    s_cursaved = slot;
    s_curline = s_saved[slot];
    s_curpos = static_cast<int>(s_curline.size());
}

// Named keys without an action (escape, the function keys, ...) type nothing, and neither
// do codes without a printable character.
void Console::insertKey(const OID& key) {
    if (!key.isChar()) return;
    const char c = s_shift ? shifted(static_cast<char>(key)) : static_cast<char>(key);
    if (c >= ' ' && c < 127) insert(c);
}

// Every entered line takes a history slot and is echoed before it runs.
void Console::enter() {
    s_saved[s_lastsaved] = s_curline;
    s_lastsaved = (s_lastsaved + 1) % MAX_SAVED;
    s_cursaved = s_lastsaved;
    // Echoed before it runs, so whatever the line prints appears below it.
    cout << s_curline << "\n";
    execute();
    s_curline.clear();
    s_curpos = 0;
}

// A full line takes no more characters.
void Console::insert(char c) {
    // Capped at LINE_CHARS, so the echoed line fits one slot.
    if (static_cast<int>(s_curline.size()) >= LINE_CHARS) return;
    s_curline.insert(s_curline.begin() + s_curpos, c);
    ++s_curpos;
}

void Console::remove() {
    if (s_curpos == 0) return;
    s_curline.erase(s_curline.begin() + s_curpos - 1);
    --s_curpos;
}

void Console::removedel() {
    // Deletes the character under the cursor; the cursor stays where it is.
    if (s_curpos < static_cast<int>(s_curline.size())) s_curline.erase(s_curline.begin() + s_curpos);
}

// Each line typed is a line of the console's script: an error names the console and its number.
void Console::execute() {
    tulve::runText(*s_par, s_curline, "console", ++s_executed);
}

// Settings ---------------------------------------------------------------------

bool Console::enabled() { return static_cast<bool>(settings().Get(ix::enabled)); }

bool Console::visible() { return static_cast<bool>(settings().Get(ix::visible)); }

bool Console::showDebug() { return static_cast<bool>(settings().Get(ix::showdebug)); }

int Console::lines() { return static_cast<int>(settings().Get(ix::lines)); }

// A null result makes drawOverlay draw nothing.
Font* Console::font() { return Resource::convert<Font>(settings().Get(ix::font)); }

Colour Console::bgcolour() { return readColour(settings().Get(ix::bgcolour)); }

Vector3D Console::position() {
    return Vector3D(static_cast<float>(settings().Get(ix::x)), static_cast<float>(settings().Get(ix::y)), 0);
}

void Console::enabled(bool on) { settings().Set(ix::enabled, OID(on)); }

void Console::visible(bool on) { settings().Set(ix::visible, OID(on)); }

void Console::showDebug(bool on) { settings().Set(ix::showdebug, OID(on)); }

void Console::lines(int count) { settings().Set(ix::lines, OID(count)); }

// A null font clears the setting to Null.
void Console::font(Font* f) { settings().Set(ix::font, f ? f->getID() : tulve::Null); }

void Console::bgcolour(const Colour& c) { writeColour(settings(), ix::bgcolour, c); }

void Console::position(const Vector3D& p) {
    settings().Set(ix::x, OID(p.x));
    settings().Set(ix::y, OID(p.y));
}

} // namespace qen
