/*
 * Runs the engine as a single Game object. The constructor runs the startup scripts, reads from
 * the database whether this is a server, presets missing settings and starts the subsystems: a
 * short list for a server and the full list otherwise, with the network last. run loops while the
 * running entry is True; each frame pumps events, updates the network and input, advances the
 * clock, updates unless paused and draws. The destructor takes down the network first, then the
 * subsystems.
 */
#include "game.h"

#include <cstdlib>
#include <ctime>
#include <vector>

#include "objectdb/tulve.h"
#include "src/audio/isound.h"
#include "src/audio/music.h"
#include "src/audio/sound.h"
#include "src/core/console.h"
#include "src/core/file.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/model/model.h"
#include "src/net/network.h"
#include "src/platform/clock.h"
#include "src/platform/events.h"
#include "src/platform/posix_signals.h"
#include "src/render/material.h"
#include "src/render/particles.h"
#include "src/render/shader.h"
#include "src/render/sprite.h"
#include "src/render/texture.h"
#include "src/window/controls.h"
#include "src/window/extensions.h"
#include "src/window/fseffects.h"
#include "src/window/joystick.h"
#include "src/window/keyboard.h"
#include "src/window/mouse.h"
#include "src/window/wiimote.h"
#include "src/window/window.h"
#include "src/world/atmosphere.h"
#include "src/world/camera.h"
#include "src/world/instance.h"
#include "src/world/lighting.h"
#include "src/world/resource.h"
#include "src/world/scene.h"
#include "src/world/skybox.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

Game* Game::s_game = nullptr;
uint32_t Game::s_startticks = 0;
double Game::s_time = 0;
double Game::s_frametime = 0;
float Game::s_fps = 0;
unsigned Game::s_frame = 0;
double Game::s_fixedframetime = -1;

namespace {

const char* const DEFAULT_STARTUP = "./config/load.tvs";
const float TICK_FPS = 500; // two frames within one tick
const int SERVER_FPS = 60;

// The frames a second a server runs at most.
OID serverFpsKey() { return OID("serverfps"); }

void runFile(tulve::Parser& parser, const char* path) {
    File file(path, false);
    file >> parser; // a file that cannot be opened parses as empty text
}

} // namespace

// A second Game reports the error and returns before setting m_active, which the destructor checks
// before taking anything down.
Game::Game(const char* file, int argc, char** argv) {
    if (s_game) {
        cout << ERR << "Cannot create more than one game.";
        return;
    }
    s_game = this;
    m_active = true;
    platform::catchStopSignals();
    tulve::Initialise();
    createIndices();
    // Scripts run before any subsystem starts, so values they set, such as server, game and
    // serverfps, are kept by the defaults below.
    runScripts(file, argc, argv);
    const OID server = QEN.Get(OID("server"));
    if (server != tulve::Null) m_server = static_cast<bool>(server);
    const OID game("game");
    if (QEN.Get(game) == tulve::Null) QEN.Set(game, OID::Create());
    if (QEN.Get(serverFpsKey()) == tulve::Null) QEN.Set(serverFpsKey(), OID(SERVER_FPS));
    // Must follow the server read, since m_server picks which subsystems start.
    initialiseSubsystems();
    Network::initialise(); // last in both configurations, and first to go
    // The clock starts once initialisation is done, so the first frame's length leaves out loading
    // time.
    s_startticks = platform::ticks();
    s_time = s_frametime = 0;
    s_fps = 0;
    s_frame = 0;
    QEN.Set(ix::running, tulve::True);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

// Runs the startup file, or the default one when file is null, then each argument in order. An
// argument without a leading dash is a file, one starting -e makes the next argument script text,
// and others are skipped. So a.tvs -e x b.tvs runs the startup file, then a.tvs, then x, then
// b.tvs.
void Game::runScripts(const char* file, int argc, char** argv) {
    tulve::Parser parser;
    runFile(parser, file ? file : DEFAULT_STARTUP);
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            runFile(parser, arg);
        } else if (arg[1] == 'e' && i + 1 < argc) {
            parser << argv[++i];
        }
    }
}

void Game::initialiseSubsystems() {
    // A server starts only the keyboard, window and console, and its finalise takes down just
    // those.
    if (m_server) {
        Keyboard::initialise();
        GameWindow::initialise();
        Console::initialise();
        return;
    }
    Log::initialise();
    Keyboard::initialise();
    GameWindow::initialise();
    Extensions::initialise();
    FSEffects::initialise();
    Resource::initialise();
    Scene::initialise();
    Instance::initialise();
    Console::initialise();
    Lighting::initialise();
    Camera::initialise();
    Texture::initialise();
    Material::initialise();
    Model::initialise();
    Shader::initialise();
    Sprite::initialise();
    SkyBox::initialise();
    Mouse::initialise();
    Particles::initialise();
    Sound::initialise();
    Music::initialise();
    Atmosphere::initialise();
    Joystick::initialise();
    Wiimote::initialise();
    Controls::initialise();
}

void Game::finaliseSubsystems() {
    if (m_server) {
        Console::finalise();
        GameWindow::finalise();
        Keyboard::finalise();
        return;
    }
    Controls::finalise();
    Wiimote::finalise();
    Joystick::finalise();
    Atmosphere::finalise();
    Music::finalise();
    Particles::finalise();
    Mouse::finalise();
    SkyBox::finalise();
    Sprite::finalise();
    Model::finalise();
    Material::finalise();
    Texture::finalise();
    Instance::finalise();
    Resource::finalise();
    Sound::finalise();
    Lighting::finalise();
    Console::finalise();
    FSEffects::finalise();
    GameWindow::finalise();
    Keyboard::finalise();
    Log::finalise();
}

Game::~Game() {
    if (!m_active) return;
    Network::finalise();
    finaliseSubsystems();
    tulve::Finalise();
    s_game = nullptr;
}

void Game::run() {
    initialise();
    // quit, fail and a QUIT event end the loop by setting running to False.
    while (QEN.Get(ix::running) == tulve::True) {
        // Only a server reads the ticks here: a scripted tick source counts every read.
        const uint32_t start = m_server ? platform::ticks() : 0;
        // Counted before anything else in the frame, so the first frame is 1.
        ++s_frame;
        pumpMessages();
        Network::update();
        if (!m_server) {
            Mouse::update();
            Joystick::updateAll();
            Wiimote::updateAll();
            Music::update();
            ISound::updateAll();
        }
        advanceClock();
        // A paused game skips update but still reads input and draws.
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
    // With 60 frames a second and a frame that took 5 ticks, left is 1/60 minus 0.005, about
    // 0.0117 seconds of waiting; a rate not above zero never waits.
    const double rate = static_cast<double>(QEN.Get(serverFpsKey()));
    if (s_fixedframetime >= 0 || !(rate > 0)) return;
    const double left = 1.0 / rate - static_cast<uint32_t>(platform::ticks() - start) / 1000.0;
    if (left > 0) Network::wait(left);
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

void Game::advanceClock() {
    const double previous = s_time;
    if (s_fixedframetime >= 0) {
        s_time = previous + s_fixedframetime;
    } else {
        // Taking the difference as uint32_t keeps it right when a 32-bit tick count wraps; 2500
        // ticks give 2.5 seconds.
        s_time = static_cast<uint32_t>(platform::ticks() - s_startticks) / 1000.0;
    }
    s_frametime = s_time - previous;
    // A frame of zero length gives TICK_FPS instead of dividing by zero; a frame of 0.02 seconds
    // gives 50.
    s_fps = s_frametime == 0 ? TICK_FPS : static_cast<float>(1.0 / s_frametime);
}

void Game::quit() { QEN.Set(ix::running, tulve::False); }

// Ends the loop after the current frame, with m_failed recording that the run failed.
void Game::fail() {
    m_failed = true;
    quit();
}

bool Game::paused() const { return static_cast<bool>(QEN.Get(ix::paused)); }

void Game::paused(bool value) { QEN.Set(ix::paused, OID(value)); }

unsigned Game::getTicks() { return platform::ticks(); }

} // namespace qen
