// A game with a real window on the test display, driven a frame at a time.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objectdb/tulve.h"
#include "src/engine/game.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/window/window.h"

namespace windowtest {

class StepGame : public qen::Game {
public:
    using Game::Game;
    std::function<void()> onUpdate;
    int draws = 0;

protected:
    void initialise() override {}
    void finalise() override {}
    void update() override {
        if (onUpdate) onUpdate();
    }
    void draw() override { ++draws; }
};

class WindowTest : public ::testing::Test {
protected:
    // Frames advance by exactly this much: 50 frames a second.
    static constexpr double FRAME_TIME = 0.02;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "these tests need a display; run them through tools/with-display.sh, as make test does";
        qen::Game::fixedFrameTime(FRAME_TIME);
        qen::cout.str("");
    }
    void TearDown() override {
        m_game.reset();
        qen::Game::fixedFrameTime(-1);
        qen::cout.str("");
    }

    // Starts a game whose command line runs the given script text.
    void start(const std::string& script = "") {
        m_words = {"game", "-e", script};
        m_argv.clear();
        for (std::string& w : m_words) m_argv.push_back(w.data());
        m_game = std::make_unique<StepGame>(nullptr, static_cast<int>(m_argv.size()), m_argv.data());
    }
    // Runs one frame per step, calling the step from that frame's update (after the frame's
    // events were pumped), and quits after the last. Events a step pushes reach the next frame.
    void runFrames(const std::vector<std::function<void()>>& steps) {
        m_game->onUpdate = [this, &steps] {
            const size_t frame = qen::Game::frame();
            if (frame <= steps.size()) steps[frame - 1]();
            if (frame >= steps.size()) m_game->quit();
        };
        m_game->run();
        m_game->onUpdate = nullptr;
    }
    // Runs script text in the live game.
    static void script(const char* text) {
        tulve::Parser parser;
        parser << text;
    }
    // The window as SDL has it: the one whose GL context is current.
    static SDL_Window* sdlWindow() { return SDL_GL_GetCurrentWindow(); }
    static tulve::OID window() { return tulve::QEN.Get(qen::ix::window); }

    std::unique_ptr<StepGame> m_game;

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_argv;
};

} // namespace windowtest
