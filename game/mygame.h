// The game proper: loads the level, frames the player with the camera, lights the planes, plays
// the game's sounds and leads from the start screen through the level to the finish screen.
// The level's gears move from the start; the player waits on the menu until space is pressed.
#pragma once

#include <string>

#include "screens.h"
#include "src/engine/game.h"
#include "src/world/vector3d.h"

namespace qen {
class ILight;
}

namespace game {

class Player;

class MyGame : public qen::Game {
public:
    // file: the start-up script; the game takes no script arguments.
    explicit MyGame(const char* file);

    // What made the game fail for its data, "FILE: what is wrong"; empty while it has not.
    const std::string& dataError() const { return m_dataError; }

    // Sets up every gear of the current scene.
    void start();

    enum class Stage { MENU, PLAYING, FINISHED };
    Stage stage() const { return m_stage; }
    // Seconds of play since space was pressed, and deaths since then.
    float playTime() const { return m_playTime; }
    int deaths() const { return m_deaths; }

protected:
    void initialise() override;
    void finalise() override {}
    void update() override;
    void draw() override;

private:
    static Player* player();
    void play(float dt);
    void hear(int events);
    void backToMenu();
    // The camera's yaw for a plane: it looks at the plane from the open side of the square.
    static float planeYaw(int plane);
    // Eases the camera toward the player; jump: go there at once.
    void follow(const Player& player, float dt, bool jump);
    void lightFromCamera() const;
    // Each records what is wrong with the data, fails the game and returns false on the first fault.
    bool scriptsReadable();
    bool modelsLoaded();
    bool levelComplete();
    bool dataFault(const std::string& file, const std::string& what);

    Stage m_stage = Stage::MENU;
    float m_playTime = 0;
    float m_finishLeft = 0;
    int m_deaths = 0;
    bool m_spaceWasDown = false;
    qen::Vector3D m_cameraTarget{0, 0, 0, 1};
    float m_cameraYaw = 0;
    Screens m_screens;
    qen::ILight* m_light = nullptr;
    std::string m_startup;
    std::string m_dataError;
};

} // namespace game
