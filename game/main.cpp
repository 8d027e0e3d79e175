// game: the gear-wheel platform game. Takes the engine host's test options (a fixed clock,
// scripted input, a screenshot) and the folder of its data, but no scripts: everything it runs
// lives in the data folder's scripts/.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "gear.h"
#include "keynames.h"
#include "mygame.h"
#include "names.h"
#include "objectdb/tulve.h"
#include "options.h"
#include "player.h"
#include "runner.h"
#include "src/render/camera.h"

namespace fs = std::filesystem;

namespace {

const char* const USAGE =
    "usage: game [OPTION]...\n"
    "Plays the game. Its data folder (scripts/config.tvs starts it) is the folder data\n"
    "next to the executable unless --data names another.\n"
    "Keys: left and right run, up jumps, space leaves the menu, escape quits.\n"
    "\n"
    "  --data DIR      play from the data folder DIR\n"
    HOST_RUN_OPTIONS
    "  --trace         write each frame's number, time and the player's place to standard error\n"
    HOST_INFO_OPTIONS;

// The game with a line on standard error for every frame it updates: the clock, the menu, where
// the player stands, the stage (0 menu, 1 playing, 2 finished), the deaths, camera 0's place and
// turn, and the centre and rotation of the gear stood on. When its data fails it, one line there says why.
class TracedGame : public game::MyGame {
public:
    TracedGame(const char* file, bool trace) : MyGame(file), m_trace(trace) {}

protected:
    void finalise() override {
        MyGame::finalise();
        if (!dataError().empty()) std::cerr << "game: " << dataError() << "\n";
    }
    void update() override {
        MyGame::update();
        if (!m_trace) return;
        const game::Player* p = qen::Instance::get<game::Player>(game::ix::player);
        const qen::Vector3D at = p->position();
        const qen::Camera* camera = qen::Camera::camera(0);
        const qen::Vector3D eye = camera->position(), turn = camera->angle();
        std::cerr << "game: frame " << frame() << " time " << getTime() << " menu "
                  << static_cast<bool>(tulve::QEN.Get(game::ix::menu)) << " player " << at.x << " " << at.y << " "
                  << at.z << " plane " << p->plane() << " platform " << (p->cPlatform() != nullptr) << " stage "
                  << static_cast<int>(stage()) << " deaths " << deaths() << " camera " << eye.x << " " << eye.y
                  << " " << eye.z << " " << turn.x << " " << turn.y;
        if (const game::Gear* gear = p->cPlatform()) {
            const qen::Vector3D c = gear->position();
            std::cerr << " gear " << c.x << " " << c.y << " " << c.z << " " << gear->rotation();
        }
        std::cerr << "\n";
    }

private:
    bool m_trace;
};

// Takes "--data DIR" out of the arguments, so that the host's options see only their own.
bool takeDataOption(int& argc, char** argv, std::string& data, std::string& error) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--data") {
            argv[kept++] = argv[i];
            continue;
        }
        if (i + 1 >= argc) {
            error = "option --data needs a value";
            return false;
        }
        data = argv[++i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

// The folder named data beside the running executable.
std::string dataBesideExecutable() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string("data") : (self.parent_path() / "data").string();
}

// A path given on the command line, made absolute before the game changes into its data folder.
void makeAbsolute(std::string& path) {
    if (!path.empty()) path = fs::absolute(path).string();
}

} // namespace

int main(int argc, char** argv) {
    std::string data, error;
    host::Options options;
    if (!takeDataOption(argc, argv, data, error) || !host::parseOptions(argc, argv, options, error)) {
        return host::usageError("game", error);
    }
    // The engine's command line is only the program's name: the game takes no scripts.
    if (options.engineArgs.size() > 1 || options.server) return host::usageError("game", "the game takes no scripts");
    if (options.help) {
        std::cout << USAGE;
        return 0;
    }
    if (options.keys) {
        std::cout << host::keyTable();
        return 0;
    }
    if (options.version) {
        std::cout << "game " << QEN_VERSION << "\n";
        return 0;
    }
    if (data.empty()) data = dataBesideExecutable();
    if (!fs::is_regular_file(fs::path(data) / "scripts" / "config.tvs")) {
        std::cerr << "game: no game data in " << data << " (scripts/config.tvs is missing); name the folder with --data DIR\n";
        return 1;
    }
    makeAbsolute(options.replay);
    makeAbsolute(options.screenshot);
    std::error_code entered;
    fs::current_path(data, entered);
    if (entered) {
        std::cerr << "game: cannot enter the data folder " << data << "\n";
        return 1;
    }
    return host::runGame("game", options, [&] { return std::make_unique<TracedGame>("./scripts/config.tvs", options.trace); });
}
