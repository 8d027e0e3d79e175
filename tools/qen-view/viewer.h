// The model viewer: the engine runs the start-up script of qen-view's data folder, then the
// viewer puts the model into the scene, turns it upright, frames it by its bounding sphere from
// its front and plays its animation; the mouse orbits (drag to turn, wheel to zoom). Keys: A
// plays the next animation, W draws wire frames, B the bones, N the normals, U turns another
// axis up. A picture file is shown whole instead. A file that could not be loaded shows why.
#pragma once

#include <string>

#include "src/engine/game.h"
#include "src/world/quaternion.h"
#include "src/world/vector3d.h"

namespace view {

struct ViewSettings {
    std::string file;
    std::string animation; // empty: the model's own
    char up = 'y';         // the model's axis that points up: x, y or z
    bool picture = false;
};

// The rotation that brings the model's up axis (x, y or z) to y, keeping its front (the side
// facing -y for z, and +z otherwise) towards +z.
qen::Quaternion upright(char up);

class Viewer : public qen::Game {
public:
    Viewer(const char* startup, int argc, char** argv, ViewSettings settings);

protected:
    void initialise() override;
    void finalise() override {}
    void update() override;
    void draw() override;

private:
    void frameModel();
    void reportFailure();
    void placeCamera() const;
    void startAnimation();
    void nextAnimation();
    void turnUp();
    void drawNormals() const;
    void drawBones() const;
    void drawPicture() const;
    void drawOverlay() const;
    // True on the frame the key of that character goes down.
    bool pressed(char key, bool& held) const;

    ViewSettings m_settings;
    qen::Vector3D m_centre;
    float m_radius = 1;
    float m_distance = 3;
    float m_yaw = 0.6f;
    float m_pitch = 0.35f;
    bool m_wireframe = false, m_bones = false, m_normals = false;
    bool m_heldA = false, m_heldW = false, m_heldB = false, m_heldN = false, m_heldU = false;
    std::string m_counts;
    std::string m_failure; // shown instead of the model
};

} // namespace view
