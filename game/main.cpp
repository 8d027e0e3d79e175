// game: the gear-wheel platform game. Takes the engine host's test options (a fixed clock,
// scripted input, a screenshot) but no scripts: everything it runs lives in ./scripts.
#include <cstdlib>
#include <iostream>
#include <string>

#include "mygame.h"
#include "objectdb/tulve.h"
#include "player.h"
#include "options.h"
#include "replay.h"
#include "screenshot.h"
#include "src/core/log.h"
#include "src/platform/events.h"

namespace {

const char* const USAGE =
    "usage: game [OPTION]...\n"
    "Plays the game from the current directory (./scripts/config.tvs starts it).\n"
    "Keys: left and right run, up jumps, space leaves the menu, escape quits.\n"
    "\n"
    "  --frames N      quit after N frames\n"
    "  --fixed-dt S    advance the clock by exactly S seconds a frame\n"
    "  --replay FILE   scripted input, one event a line:\n"
    "                    FRAME key NAME down|up\n"
    "                    FRAME button left|middle|right down|up\n"
    "                    FRAME quit\n"
    "  --screenshot FILE\n"
    "                  after the last frame, write the window's picture to FILE (PNG)\n"
    "  --echo          copy everything on the message stream to standard error\n"
    "  --trace         write each frame's number, time and the player's place to standard error\n"
    "  --help          show this help\n"
    "  --version       show the version\n";

int usageError(const std::string& message) {
    std::cerr << "game: " << message << "\nTry 'game --help'.\n";
    return 2;
}

// The game with a line on standard error for every frame it updates: the clock, the menu and
// where the player stands.
class TracedGame : public game::MyGame {
public:
    TracedGame(const char* file, bool trace) : MyGame(file), m_trace(trace) {}

protected:
    void update() override {
        MyGame::update();
        if (!m_trace) return;
        const game::Player* p = qen::Instance::get<game::Player>(tulve::OID("player"));
        const qen::Vector3D at = p->position();
        std::cerr << "game: frame " << frame() << " time " << getTime() << " menu "
                  << static_cast<bool>(tulve::QEN.Get(tulve::OID("menu"))) << " player " << at.x << " " << at.y
                  << " " << at.z << " plane " << p->plane() << " platform " << (p->cPlatform() != nullptr) << "\n";
    }

private:
    bool m_trace;
};

} // namespace

int main(int argc, char** argv) {
    host::Options options;
    std::string error;
    if (!host::parseOptions(argc, argv, options, error)) return usageError(error);
    // The engine's command line is only the program's name: the game takes no scripts.
    if (options.engineArgs.size() > 1 || options.server) return usageError("the game takes no scripts");
    if (options.help) {
        std::cout << USAGE;
        return 0;
    }
    if (options.version) {
        std::cout << "game " << QEN_VERSION << "\n";
        return 0;
    }
    host::Replay replay;
    if (!options.replay.empty() && !replay.load(options.replay, error)) return usageError(error);
    if (options.frames > 0) replay.quitAfter(options.frames);
    qen::platform::setEventSource(&replay);
    if (options.echo) qen::cout.buffer().echo(&std::cerr);
    if (options.fixedDt >= 0) qen::Game::fixedFrameTime(options.fixedDt);

    int status = 0;
    {
        TracedGame game("./scripts/config.tvs", options.trace);
        // A fixed clock makes a run repeatable, random numbers included.
        if (options.fixedDt >= 0) std::srand(1);
        game.run();
        if (!options.screenshot.empty() && !host::writeScreenshot(options.screenshot, error)) {
            std::cerr << "game: " << error << "\n";
            status = 1;
        }
    }
    qen::cout.buffer().flushEcho();
    qen::platform::setEventSource(nullptr);
    return status;
}
