// mygame: a minimal game on the qen engine. A lit box stands at the origin and the camera
// circles it, a turn every six seconds. Escape quits; `mygame --frames N` quits after N frames.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "objectdb/tulve.h"
#include "src/engine/game.h"
#include "src/render/camera.h"
#include "src/world/scene.h"

namespace {

const float TURN_SECONDS = 6.0f;
const float DISTANCE = 4.0f, HEIGHT = 1.5f;

// Settings and the scene in the script language; the scene exists once the engine runs, so
// this is run from initialise(), not passed to the game's constructor.
const char* const SCENE =
    "qen(lighting) = {(enabled, true), (ambient, {(r, 0.3), (g, 0.3), (b, 0.3), (a, 1)})};"
    "qen(materials)(red) = {(diffuse, {(r, 0.9), (g, 0.2), (b, 0.1), (a, 1)})};"
    "qen(scenes)(cur)(instances)(lights) = {(sun, {(enabled, true), (directional, true),"
    "    (x, 1), (y, 2), (z, 1), (diffuse, {(r, 1), (g, 1), (b, 1), (a, 1)})})};"
    "qen(scenes)(cur)(instances)(primitives) = {(box, {(material, qen(materials)(red))})};"
    "qen(core)(macros)(quit)(trigger) = qen(keyboard)(keys)(escape);";

class MyGame : public qen::Game {
public:
    MyGame(int argc, char** argv, long frames) : Game(nullptr, argc, argv), m_frames(frames) {}

protected:
    void initialise() override {
        tulve::Parser parser;
        parser << "%define quit { qen(running) = false; }";
        parser << SCENE;
    }

    // Standard output goes to the engine's message stream while it runs; standard error does not.
    void finalise() override { std::cerr << "mygame: ran " << frame() << " frames\n"; }

    void update() override {
        // Round the box at a steady rate; a positive yaw looks right, a positive pitch down.
        const float angle = static_cast<float>(getTime()) * 2 * static_cast<float>(M_PI) / TURN_SECONDS;
        qen::Camera* camera = qen::Camera::camera(0);
        camera->position(qen::Vector3D(DISTANCE * std::sin(angle), HEIGHT, DISTANCE * std::cos(angle)));
        camera->angle(qen::Vector3D(std::atan2(HEIGHT, DISTANCE), -angle, 0));
        if (qen::Scene* scene = qen::Scene::current()) scene->update();
        if (m_frames >= 0 && static_cast<long>(frame()) >= m_frames) quit();
    }

    void draw() override {
        if (qen::Scene* scene = qen::Scene::current()) scene->draw();
    }

private:
    long m_frames;
};

} // namespace

int main(int argc, char** argv) {
    long frames = -1;
    if (argc == 3 && std::strcmp(argv[1], "--frames") == 0) frames = std::atol(argv[2]);
    MyGame game(1, argv, frames);
    game.run();
    return game.exitStatus();
}
