// Drawing in pixels over the scene: while an Overlay lives, depth testing, 2D texturing and
// lighting are off and the projection maps (0, 0)..(width, height) of the viewport being drawn
// (a camera's, or the whole window's after the cameras), origin at its bottom left. Its end
// restores lighting, turns depth testing back on and leaves the colour white; texturing stays
// off, since each draw turns on what it needs. Lighting is turned off in GL alone: the setting
// in QEN.lighting is never written, so nothing watching it hears of drawing.
#pragma once

#include "src/world/lighting.h"

namespace qen {

// The size in pixels of the GL viewport being drawn.
struct ViewportSize {
    int width, height;
};
ViewportSize viewportSize();

class Overlay {
public:
    Overlay();
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

private:
    Lighting::Unlit m_unlit;
};

} // namespace qen
