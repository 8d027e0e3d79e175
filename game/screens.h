// What the game writes over the picture: the title with "press space to start", the line shown
// while a death plays out, and the finish with the time and the deaths. Text is centred across
// the window in the fonts the data folder's script names.
#pragma once

#include "objectdb/oid.h"

namespace game {

class Screens {
public:
    void menu() const;
    void death() const;
    void finish(float seconds, int deaths) const;
    // The time and deaths in a corner while playing.
    void status(float seconds, int deaths) const;

private:
    // A dark band across the window, height pixels high with its middle at y from the bottom.
    static void band(float y, float height);
    // One line in the font QEN.fonts.<font>, centred at y pixels from the bottom (or starting
    // at x from the left edge when x is not negative).
    static void line(const tulve::OID& font, const char* text, float y, float r, float g, float b, float x = -1);
};

} // namespace game
