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

// "m:ss.t" for a time in seconds.
void clock(char* out, size_t size, float seconds) {
    const int tenths = static_cast<int>(seconds * 10);
    std::snprintf(out, size, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
}

} // namespace

void Screens::band(float y, float h) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0.08f, 0.6f);
    glRectf(0, y - h / 2, width(), y + h / 2);
    glDisable(GL_BLEND);
}

void Screens::line(const tulve::OID& font, const char* text, float y, float r, float g, float b, float x) {
    qen::Font* f = qen::Resource::convert<qen::Font>(tulve::QEN.Get(qen::ix::fonts).Get(font));
    if (!f) return;
    if (x < 0) {
        // Measured by drawing it unseen: the raster position moves on past the characters.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glRasterPos2f(0, 0);
        f->draw(text);
        GLfloat after[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        x = (width() - after[0]) / 2;
    }
    glColor3f(r, g, b);
    glRasterPos2f(x, y - static_cast<float>(f->size()) / 3);
    f->draw(text);
}

void Screens::menu() const {
    const qen::Overlay overlay;
    const float h = height();
    band(h * 0.82f, h * 0.28f);
    line(ix::heading, "Gears", h * 0.86f, 1, 0.85f, 0.3f);
    line(ix::caption, "press space to start", h * 0.74f, 1, 1, 1);
    line(ix::caption, "left and right run, up jumps, escape quits", h * 0.08f, 0.9f, 0.9f, 0.9f);
}

void Screens::death() const {
    const qen::Overlay overlay;
    const float h = height();
    band(h * 0.82f, h * 0.16f);
    line(ix::heading, "Ouch!", h * 0.82f, 1, 0.35f, 0.3f);
}

void Screens::finish(float seconds, int deaths) const {
    const qen::Overlay overlay;
    const float h = height();
    char text[64], time[16];
    clock(time, sizeof time, seconds);
    band(h * 0.82f, h * 0.28f);
    line(ix::heading, "Finished!", h * 0.86f, 1, 0.85f, 0.3f);
    std::snprintf(text, sizeof text, "time %s   deaths %d", time, deaths);
    line(ix::caption, text, h * 0.74f, 1, 1, 1);
}

void Screens::status(float seconds, int deaths) const {
    const qen::Overlay overlay;
    char text[64], time[16];
    clock(time, sizeof time, seconds);
    std::snprintf(text, sizeof text, "%s  deaths %d", time, deaths);
    line(ix::caption, text, height() - 30, 1, 1, 1, 12);
}

} // namespace game
