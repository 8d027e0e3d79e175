// The game proper: loads the level, keeps the camera behind the player and handles the start
// and quit keys. The level's gears move from the start; the player and the camera wait on the
// menu until space is pressed.
#pragma once

#include "src/core/game.h"
#include "src/world/vector3d.h"

namespace game {

class Player;

class MyGame : public qen::Game {
public:
    // file: the start-up script; the game takes no script arguments.
    explicit MyGame(const char* file);

    // Sets up every gear of the current scene.
    void start();

protected:
    void initialise() override;
    void finalise() override {}
    void update() override;
    void draw() override;

private:
    static Player* player();
    void follow(const Player& player, float dt);

    qen::Vector3D m_cameraTarget{0, 0, 0, 1};
    float m_cameraYaw = 0;
};

} // namespace game
