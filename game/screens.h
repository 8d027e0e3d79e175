// What the game writes over the picture: the start screen (the goal, the level chosen with its
// records, the menu), the settings, the pause menu, the line shown while a death plays out, the
// finish with the time, the deaths and the records, and the time and deaths while playing. Text
// is centred across the window in the fonts the data folder's script names; the chosen entry of
// a menu is golden between arrows.
#pragma once

#include <string>

#include "objectdb/oid.h"
#include "profile.h"

namespace game {

class Screens {
public:
    static constexpr int MENU_ENTRIES = 3, PAUSE_ENTRIES = 3, SETTINGS_ENTRIES = 4;

    // level: its number and name; more: whether other levels can be chosen.
    void menu(int level, const std::string& name, bool more, const Profile::Record& record, int chosen) const;
    void settings(float music, float sound, bool fullScreen, int chosen) const;
    void pause(int chosen) const;
    void death() const;
    // before: the record before this run; unlocked: the number of a level this run opened, or 0.
    void finish(float seconds, int deaths, const Profile::Record& before, int unlocked) const;
    // The level, the time and the deaths in a corner while playing.
    void status(int level, float seconds, int deaths) const;

private:
    // A dark band across the window, from bottom to top as parts of its height.
    static void band(float bottom, float top);
    // One line in the font QEN.fonts.<font>, centred at y (a part of the window's height from the
    // bottom), or starting at x pixels from the left edge when x is not negative.
    static void line(const tulve::OID& font, const char* text, float y, float r, float g, float b, float x = -1);
    // A menu's entries from y down, the chosen one golden.
    static void entries(const std::string* texts, int count, int chosen, float y);
};

} // namespace game
