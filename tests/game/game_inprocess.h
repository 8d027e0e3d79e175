// The real game run in the test's own process from a copy of its data folder, with a fixed
// clock, a configuration folder of the test's own, and a step of the test's after each frame's
// update: the test reads the database and the game directly, and presses keys between frames.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "mygame.h"
#include "names.h"
#include "player.h"
#include "src/input/keyboard.h"
#include "src/input/keynames.h"

namespace gametest {

class StepGame : public game::MyGame {
public:
    using MyGame::MyGame;
    std::function<void(long)> step;

protected:
    void update() override {
        MyGame::update();
        if (step) step(frame());
    }
};

class InProcessGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need a display; run them through make test";
        setenv("ALSOFT_DRIVERS", "null", 1);
        m_dir = std::filesystem::temp_directory_path() / ("game_inprocess_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::filesystem::copy(GAME_DATA, m_dir / "data", std::filesystem::copy_options::recursive);
        std::ofstream(m_dir / "data" / "scripts" / "config.tvs", std::ios::app)
            << "\nqen(window)(width) = 320; qen(window)(height) = 240;\n";
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        m_was = std::filesystem::current_path();
        std::filesystem::current_path(m_dir / "data");
        qen::Game::fixedFrameTime(0.02);
    }
    void TearDown() override {
        qen::Game::fixedFrameTime(-1);
        std::filesystem::current_path(m_was);
        std::filesystem::remove_all(m_dir);
        unsetenv("XDG_CONFIG_HOME");
    }

    // Plays level (0: the start screen) until step, called after every frame, returns false;
    // returns the game's failure, empty when it had none.
    std::string play(int level, const std::function<bool(StepGame&, long)>& step) {
        StepGame game("./scripts/config.tvs", level);
        game.step = [&](long frame) {
            if (!step(game, frame)) game.quit();
        };
        game.run();
        return game.failure();
    }

    // Presses or releases a key by its name; the game sees it in the next frame.
    static void key(const char* name, bool down) {
        const tulve::OID raw = tulve::OID::FromChar(static_cast<char>(qen::KeyNames::rawCode(name)));
        down ? qen::Keyboard::keyDown(raw) : qen::Keyboard::keyUp(raw);
    }
    static game::Player* player() { return qen::Instance::get<game::Player>(game::ix::player); }
    // The game's folder in the test's configuration folder.
    std::filesystem::path kept() const { return m_dir / "config" / "gears"; }

    std::filesystem::path m_dir;

private:
    std::filesystem::path m_was;
};

} // namespace gametest
