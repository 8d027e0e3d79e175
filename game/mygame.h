// The game proper: loads the levels the data lists, frames the player with the camera, lights
// the planes, plays the game's sounds and leads from the start screen (where a level that is
// open is chosen, and the settings changed) through the level, with its pause menu, to the
// finish screen, keeping the best time and the fewest deaths of each level. The level's gears
// move from the start; the player waits on the start screen until Play is chosen.
#pragma once

#include <string>

#include "profile.h"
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
    // file: the start-up script; the game takes no script arguments. level: the level to play
    // at once, 0 for the start screen.
    explicit MyGame(const char* file, int level = 0);

    // What made the game fail, one line: "FILE: what is wrong" for its data, or why there is no
    // window; empty while it has not.
    const std::string& failure() const { return m_failure; }

    // Sets up every gear of the current scene.
    void start();

    // The numbers are those --trace writes.
    enum class Stage { MENU, PLAYING, FINISHED, PAUSED, SETTINGS };
    Stage stage() const { return m_stage; }
    // The level shown or played, from 1.
    int level() const { return m_level; }
    // How many levels the data lists.
    int levels() const;
    // Seconds of play since the level started, and deaths since then.
    float playTime() const { return m_playTime; }
    int deaths() const { return m_deaths; }

protected:
    void initialise() override;
    void finalise() override {}
    void update() override;
    void draw() override;

private:
    static Player* player();
    // Loads level n afresh and makes it the current scene; false when its data fails the game.
    bool loadLevel(int n);
    std::string levelText(int n, const tulve::OID& key) const;
    bool open(int n) const;
    // Plays the level loaded from its start: a fresh clock and no deaths.
    void playLevel();
    void restartLevel();
    void backToMenu();
    void onMenu();
    void onSettings();
    void onPause();
    void play(float dt);
    void finishLevel();
    void hear(int events);
    // Moves a menu's chosen entry with up and down.
    static void choose(int& chosen, int entries);
    // The camera's yaw for a plane: it looks at the plane from the open side of the square.
    static float planeYaw(int plane);
    // Eases the camera toward the player; cut: go there at once.
    void follow(const Player& player, float dt, bool cut);
    void lightFromCamera() const;
    // Each records what is wrong with the data, fails the game and returns false on the first fault.
    bool scriptsReadable();
    bool modelsLoaded();
    bool levelComplete(const std::string& file);
    bool dataFault(const std::string& file, const std::string& what);
    bool failWith(const std::string& line);

    Stage m_stage = Stage::MENU;
    int m_startLevel;
    int m_level = 1;
    float m_playTime = 0;
    float m_finishLeft = 0;
    int m_deaths = 0;
    // The entries chosen on the start screen, the pause menu and the settings.
    int m_menuChosen = 0;
    int m_pauseChosen = 0;
    int m_settingsChosen = 0;
    // What the finish screen tells: the record before the run, and a level the run opened.
    Profile::Record m_before;
    int m_unlocked = 0;
    qen::Vector3D m_cameraTarget{0, 0, 0, 1};
    float m_cameraYaw = 0;
    Screens m_screens;
    qen::ILight* m_light = nullptr;
    std::string m_startup;
    std::string m_failure;
};

} // namespace game
