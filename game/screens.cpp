/*
 * Draws the game's menus, settings, pause, death and finish screens, and the play status, as text
 * over translucent bands. Heights are given as fractions of the window height, growing upward, and
 * turned into pixels here. Each screen holds an Overlay while it draws. Text goes through line,
 * which looks up the font by name and can centre a line by measuring it. entries lays out a list
 * of choices one ROW apart.
 */
#include "screens.h"

#include <GL/gl.h>

#include <cstdio>

#include "names.h"
#include "objectdb/tulve.h"
#include "src/core/index.h"
#include "src/render/font.h"
#include "src/render/overlay.h"
#include "src/window/window.h"

namespace game {

namespace {

float width() { return static_cast<float>(qen::GameWindow::width()); }
float height() { return static_cast<float>(qen::GameWindow::height()); }

// Rows of the menus, as parts of the window's height.
constexpr float ROW = 0.06f;

// "m:ss.t" for a time in seconds, short enough to need no heap.
std::string clock(float seconds) {
    // Truncates to tenths: 75.36 s is 753 tenths, shown as 1:15.3; minutes have no cap.
    const int tenths = static_cast<int>(seconds * 10);
    char out[32];
    std::snprintf(out, sizeof out, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
    return out;
}

std::string recordLine(const Profile::Record& record) {
    if (!record.kept) return "not finished yet";
    return "best " + clock(record.time) + "   fewest deaths " + std::to_string(record.deaths);
}

const char* const HINT_CHOOSE = "up and down choose, space or return takes it, escape goes back";

} // namespace

// The band spans the full window width, dark blue at 60 percent opacity; blending is switched off
// again afterwards.
void Screens::band(float bottom, float top) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0.08f, 0.6f);
    glRectf(0, bottom * height(), width(), top * height());
    glDisable(GL_BLEND);
}

void Screens::line(const tulve::OID& font, const char* text, float y, float r, float g, float b, float x) {
    qen::Font* f = qen::Resource::convert<qen::Font>(tulve::QEN.Get(qen::ix::fonts).Get(font));
    // A font missing from the fonts table draws nothing.
    if (!f) return;
    if (x < 0) {
        // Measured by drawing it unseen: the raster position moves on past the characters.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glRasterPos2f(0, 0);
        f->draw(text);
        GLfloat after[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The raster x after drawing from 0 is the text's width, so this centres it: text 300
        // pixels wide in an 800-pixel window starts at 250.
        x = (width() - after[0]) / 2;
    }
    glColor3f(r, g, b);
    glRasterPos2f(x, y * height() - static_cast<float>(f->size()) / 3);
    f->draw(text);
}

void Screens::entries(const std::string* texts, int count, int chosen, float y) {
    for (int i = 0; i < count; ++i) {
        // Rows go down from y, one ROW apart. The chosen row is gold and wrapped in markers.
        const float at = y - static_cast<float>(i) * ROW;
        if (i == chosen) {
            line(ix::caption, ("> " + texts[i] + " <").c_str(), at, 1, 0.85f, 0.3f);
        } else {
            line(ix::caption, texts[i].c_str(), at, 0.85f, 0.85f, 0.85f);
        }
    }
}

void Screens::menu(int level, const std::string& name, bool more, const Profile::Record& record, int chosen) const {
    const qen::Overlay overlay;
    band(0.44f, 0.95f);
    line(ix::heading, "Gears", 0.88f, 1, 0.85f, 0.3f);
    line(ix::caption, "Reach the brass gear with the flag", 0.79f, 1, 1, 1);
    const std::string title = "Level " + std::to_string(level) + ": " + name;
    // With more set, arrows frame the title and the bottom hint mentions choosing the level.
    line(ix::caption, (more ? "<  " + title + "  >" : title).c_str(), 0.72f, 0.6f, 0.9f, 1);
    line(ix::caption, recordLine(record).c_str(), 0.66f, 0.85f, 0.85f, 0.85f);
    const std::string items[MENU_ENTRIES] = {"Play", "Settings", "Quit"};
    entries(items, MENU_ENTRIES, chosen, 0.58f);
    band(0.02f, 0.15f);
    line(ix::caption, more ? "left and right choose the level; space plays it" : "space plays the level", 0.11f, 0.9f,
         0.9f, 0.9f);
    line(ix::caption, "arrows or WASD run, space jumps, escape pauses, R restarts", 0.05f, 0.9f,
         0.9f, 0.9f);
}

void Screens::settings(float music, float sound, bool fullScreen, int chosen) const {
    const qen::Overlay overlay;
    band(0.40f, 0.95f);
    line(ix::heading, "Settings", 0.88f, 1, 0.85f, 0.3f);
    // Volumes show from 0 to 10, rounded to the nearest step: 0.66 shows as 7 and 0.64 as 6.
    const auto level = [](float volume) { return std::to_string(static_cast<int>(volume * 10 + 0.5f)); };
    const std::string items[SETTINGS_ENTRIES] = {"Music volume  " + level(music), "Sound volume  " + level(sound),
                                                 std::string("Full screen  ") + (fullScreen ? "on" : "off"), "Back"};
    entries(items, SETTINGS_ENTRIES, chosen, 0.74f);
    band(0.02f, 0.10f);
    line(ix::caption, "up and down choose, left and right change, escape goes back", 0.06f, 0.9f, 0.9f, 0.9f);
}

void Screens::pause(int chosen) const {
    const qen::Overlay overlay;
    band(0.36f, 0.82f);
    line(ix::heading, "Paused", 0.74f, 1, 0.85f, 0.3f);
    const std::string items[PAUSE_ENTRIES] = {"Resume", "Restart the level", "Quit to the menu"};
    entries(items, PAUSE_ENTRIES, chosen, 0.60f);
    band(0.02f, 0.10f);
    line(ix::caption, HINT_CHOOSE, 0.06f, 0.9f, 0.9f, 0.9f);
}

void Screens::death() const {
    const qen::Overlay overlay;
    band(0.74f, 0.90f);
    line(ix::heading, "Ouch!", 0.82f, 1, 0.35f, 0.3f);
}

void Screens::finish(float seconds, int deaths, const Profile::Record& before, int unlocked) const {
    const qen::Overlay overlay;
    band(0.52f, 0.95f);
    line(ix::heading, "Finished!", 0.88f, 1, 0.85f, 0.3f);
    const std::string run = "time " + clock(seconds) + "   deaths " + std::to_string(deaths);
    line(ix::caption, run.c_str(), 0.78f, 1, 1, 1);
    // Both count as beaten on a first finish. The news and the before line, however, need a kept
    // record, so a first finish shows only the run.
    const bool fastest = !before.kept || seconds < before.time, fewest = !before.kept || deaths < before.deaths;
    std::string news;
    // Beating both gives the joint message and beating only the time gives the time message.
    // Beating only the deaths is checked on the next line.
    if (before.kept && fastest) news = fewest ? "a new best time and fewest deaths!" : "a new best time!";
    if (before.kept && !fastest && fewest) news = "fewer deaths than ever!";
    if (!news.empty()) line(ix::caption, news.c_str(), 0.72f, 1, 0.85f, 0.3f);
    if (before.kept) line(ix::caption, ("before: " + recordLine(before)).c_str(), 0.66f, 0.85f, 0.85f, 0.85f);
    // An unlocked value of 0 or less draws no line.
    if (unlocked > 0) line(ix::caption, ("Level " + std::to_string(unlocked) + " is open").c_str(), 0.58f, 0.6f, 0.9f, 1);
}

void Screens::status(int level, float seconds, int deaths) const {
    const qen::Overlay overlay;
    // Drawn every frame of play: no text is built on the heap.
    char text[64];
    std::snprintf(text, sizeof text, "level %d   %s   deaths %d", level, clock(seconds).c_str(), deaths);
    // Fixed 12 pixels from the left and 30 pixels below the top, whatever the window size.
    line(ix::caption, text, 1 - 30 / height(), 1, 1, 1, 12);
}

} // namespace game
