// The model viewer: the engine runs the start-up script of qen-view's data folder, then the
// viewer puts the model into the scene, frames it by its bounding sphere and lets the mouse
// orbit (drag to turn, wheel to zoom). Keys: A plays the next animation, W draws wire frames,
// B the bones, N the normals. An overlay gives the counts.
#pragma once

#include <string>

#include "src/engine/game.h"
#include "src/world/vector3d.h"

namespace view {

class Viewer : public qen::Game {
public:
    Viewer(const char* startup, int argc, char** argv, std::string animation);

protected:
    void initialise() override;
    void finalise() override {}
    void update() override;
    void draw() override;

private:
    void frameModel();
    void placeCamera() const;
    void nextAnimation();
    void drawNormals() const;
    void drawBones() const;
    void drawOverlay() const;
    // True on the frame a key goes down.
    bool pressed(const char* key, bool& held) const;

    std::string m_animation;
    qen::Vector3D m_centre;
    float m_radius = 1;
    float m_distance = 3;
    float m_yaw = 0.6f;
    float m_pitch = 0.35f;
    bool m_wireframe = false, m_bones = false, m_normals = false;
    bool m_heldA = false, m_heldW = false, m_heldB = false, m_heldN = false;
    std::string m_counts;
};

} // namespace view
