// Drawing in window pixels over the scene: while an Overlay lives, depth testing, 2D
// texturing and lighting are off and the projection maps (0, 0)..(width, height) of the
// window, origin at the bottom left. Its end restores lighting, turns depth testing and
// texturing back on and leaves the colour white.
#pragma once

namespace qen {

class Overlay {
public:
    Overlay();
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

private:
    bool m_lit;
};

} // namespace qen
