// game: the gear-wheel platform game. Takes the engine host's test options (a fixed clock,
// scripted input, a screenshot) but no scripts: everything it runs lives in ./scripts.
#include <iostream>
#include <string>

#include "mygame.h"
#include "objectdb/tulve.h"
#include "player.h"
#include "options.h"
#include "runner.h"

namespace {

const char* const USAGE =
    "usage: game [OPTION]...\n"
    "Plays the game from the current directory (./scripts/config.tvs starts it).\n"
    "Keys: left and right run, up jumps, space leaves the menu, escape quits.\n"
    "\n"
    HOST_RUN_OPTIONS
    "  --trace         write each frame's number, time and the player's place to standard error\n"
    HOST_INFO_OPTIONS;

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
    if (!host::parseOptions(argc, argv, options, error)) return host::usageError("game", error);
    // The engine's command line is only the program's name: the game takes no scripts.
    if (options.engineArgs.size() > 1 || options.server) return host::usageError("game", "the game takes no scripts");
    if (options.help) {
        std::cout << USAGE;
        return 0;
    }
    if (options.version) {
        std::cout << "game " << QEN_VERSION << "\n";
        return 0;
    }
    return host::runGame("game", options, [&] { return std::make_unique<TracedGame>("./scripts/config.tvs", options.trace); });
}
