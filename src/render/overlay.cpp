#include "overlay.h"

#include <GL/gl.h>

#include "src/window/window.h"
#include "src/world/lighting.h"

namespace qen {

Overlay::Overlay() : m_lit(Lighting::enabled()) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    Lighting::enabled(false);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, GameWindow::width(), 0, GameWindow::height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

Overlay::~Overlay() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    Lighting::enabled(m_lit);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
}

} // namespace qen
