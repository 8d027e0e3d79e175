#include "game.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "objectdb/tulve.h"
#include "src/audio/isound.h"
#include "src/audio/music.h"
#include "src/core/db.h"
#include "src/core/filewatch.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/engine/console.h"
#include "src/engine/subsystems.h"
#include "src/input/joystick.h"
#include "src/input/keyboard.h"
#include "src/input/mouse.h"
#include "src/input/wiimote.h"
#include "src/net/network.h"
#include "src/platform/posix_signals.h"
#include "src/platform/sdl_events.h"
#include "src/render/camera.h"
#include "src/render/material.h"
#include "src/window/window.h"
#include "src/world/resourceorigins.h"
#include "src/world/scene.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

Game* Game::s_game = nullptr;

namespace {

const char* const DEFAULT_STARTUP = "./config/load.tvs";
const int SERVER_FPS = 60; // frames a second a server runs at most

} // namespace

Game::Game(const char* file, int argc, char** argv) {
    if (s_game) {
        cout << ERR << "Cannot create more than one game.";
        return;
    }
    s_game = this;
    m_active = true;
    platform::catchStopSignals();
    tulve::Initialise();
    tulve::Diagnostics::setHandler(&Log::report);
    createIndices();
    ResourceOrigins::initialise();
    Scene::preset();
    // A script given to the engine that fails ends the run before its first frame.
    if (!runScripts(file, argc, argv)) m_failed = true;
    const OID server = QEN.Get(ix::server);
    if (server != tulve::Null) m_server = static_cast<bool>(server);
    const OID game("game");
    DB::child(QEN, game);
    DB::setDefault(QEN, ix::serverfps, OID(SERVER_FPS));
    Subsystems::initialise(m_server);
    Network::initialise(); // last in both configurations, and first to go
    start();
    QEN.Set(ix::running, tulve::True);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

// Every script runs, so that each error shows; false when any failed. The host's own start-up
// script is optional: without one the engine runs on its defaults.
bool Game::runScripts(const char* file, int argc, char** argv) {
    tulve::Parser parser;
    int failed = 0;
    const auto runFile = [&](const std::string& path) {
        DB::watchScript(path.c_str());
        failed |= tulve::runFile(parser, path);
    };
    if (file || std::filesystem::exists(DEFAULT_STARTUP)) runFile(file ? file : DEFAULT_STARTUP);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg[0] != '-') {
            runFile(arg);
        } else if (arg == "-e" && i + 1 < argc) {
            failed |= tulve::runText(parser, argv[++i], "-e");
        }
    }
    return failed == 0;
}

Game::~Game() {
    if (!m_active) return;
    Network::finalise();
    Subsystems::finalise(m_server);
    ResourceOrigins::finalise();
    tulve::Diagnostics::setHandler(nullptr);
    tulve::Finalise();
    s_game = nullptr;
}

void Game::run() {
    if (m_failed) return; // its scripts failed: what they reported says why
    initialise();
    while (QEN.Get(ix::running) == tulve::True) {
        // Only a server reads the ticks here: a scripted tick source counts every read.
        const uint32_t start = m_server ? getTicks() : 0;
        beginFrame();
        pumpMessages();
        Network::update();
        if (!m_server) {
            Mouse::update();
            Joystick::updateAll();
            Wiimote::updateAll();
            Music::update();
            ISound::updateAll();
        }
        advance();
        publishClock();
        FileWatch::poll();
        tulve::Parser::macro->runEveryFrame();
        if (!paused()) update();
        drawFrame();
        cout.buffer().flushEcho();
        if (m_server) waitForNextFrame(start);
    }
    finalise();
}

// A server has nothing to draw: it waits on its sockets until the next frame is due, so that an
// idle one takes no processor time. A fixed clock runs its frames as fast as it can.
void Game::waitForNextFrame(uint32_t start) {
    const double rate = static_cast<double>(QEN.Get(ix::serverfps));
    if (s_fixedframetime >= 0 || !(rate > 0)) return;
    const double left = 1.0 / rate - static_cast<uint32_t>(getTicks() - start) / 1000.0;
    if (left > 0) Network::wait(left);
}

// Scripts read the clock from the database: definitions that follow it move things on their own.
void Game::publishClock() {
    QEN.Set(ix::time, OID(getTime()));
    QEN.Set(ix::frametime, OID(frameTime()));
    QEN.Set(ix::frame, OID(static_cast<int>(frame())));
}

void Game::pumpMessages() {
    platform::Event e;
    while (platform::pollEvent(e)) {
        switch (e.type) {
        case platform::Event::QUIT: QEN.Set(ix::running, tulve::False); break;
        case platform::Event::KEY_DOWN: Keyboard::keyDown(OID::FromChar(static_cast<char>(e.code))); break;
        case platform::Event::KEY_UP: Keyboard::keyUp(OID::FromChar(static_cast<char>(e.code))); break;
        case platform::Event::BUTTON_DOWN: Mouse::btnDown(e.code); break;
        case platform::Event::BUTTON_UP: Mouse::btnUp(e.code); break;
        }
    }
}

void Game::drawFrame() {
    // Without a display there is no GL context: drawing would reach GL, and GLU, with nothing current.
    if (!m_server && !GameWindow::exists()) return;
    // A script may have changed a material's colours since the last frame: the first bind of
    // each frame sends them again.
    Material::s_current = nullptr;
    GameWindow::beginFrame();
    if (!m_server) {
        for (int slot = 0; slot < Camera::number(); ++slot) {
            Camera::camera(slot)->apply();
            draw();
        }
        GameWindow::resetViewport();
    }
    Console::draw();
    if (!m_server) Mouse::draw();
    GameWindow::endFrame();
}

void Game::quit() { QEN.Set(ix::running, tulve::False); }

void Game::fail() {
    m_failed = true;
    quit();
}

bool Game::paused() const { return static_cast<bool>(QEN.Get(ix::paused)); }

void Game::paused(bool value) { QEN.Set(ix::paused, OID(value)); }

} // namespace qen
