/*
 * Sets up a pixel-space orthographic projection for drawing over the scene. The constructor pushes
 * both matrices and the destructor pops them, so overlays must end in the reverse order from the
 * one in which they began.
 */
#include "overlay.h"

#include <GL/gl.h>

#include "texture.h"

namespace qen {

ViewportSize viewportSize() {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Indices 2 and 3 of GL_VIEWPORT are its width and height; the origin that indices 0 and 1
    // hold is ignored.
    return {viewport[2], viewport[3]};
}

Overlay::Overlay() {
    const ViewportSize size = viewportSize();
    glDisable(GL_DEPTH_TEST);
    Texture::disable(0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, size.width, 0, size.height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

Overlay::~Overlay() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
}

} // namespace qen
