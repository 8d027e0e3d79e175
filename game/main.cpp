// game: the gear-wheel platform game. Takes the engine host's test options (a fixed clock,
// scripted input, a screenshot) and the folder of its data, but no scripts: everything it runs
// lives in the data folder's scripts/.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "gear.h"
#include "src/input/keynames.h"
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
    "Keys: arrows or WASD run, up, W or space jumps, escape pauses, R restarts the level; a\n"
    "controller's stick or pad runs, its first button jumps and its start button pauses. The\n"
    "controls, settings and records are kept in $XDG_CONFIG_HOME/gears (~/.config/gears).\n"
    "\n"
    "  --data DIR      play from the data folder DIR\n"
    "  --level N       play level N at once, open or not, instead of the start screen\n"
    "  --watch         load a texture, model, shader, sound or script file again when it\n"
    "                  changes on disk, while the game runs\n"
    HOST_RUN_OPTIONS
    "  --trace         write each frame's number, time, stage and the player's place to standard error\n"
    HOST_INFO_OPTIONS;

// The game with a line on standard error for every frame it updates: the clock, the menu, where
// the player is seen, the stage (0 start screen, 1 playing, 2 finished, 3 paused, 4 settings),
// the deaths, the level, the plane of the last checkpoint (-1 before the first), camera 0's place
// and turn, and the centre and rotation of the gear stood on. When it fails, one line there says why.
class TracedGame : public game::MyGame {
public:
    TracedGame(const char* file, int level, bool trace) : MyGame(file, level), m_trace(trace) {}

protected:
    void finalise() override {
        MyGame::finalise();
        if (!failure().empty()) std::cerr << "game: " << failure() << "\n";
    }
    void update() override {
        MyGame::update();
        if (!m_trace || !failure().empty()) return;
        const game::Player* p = qen::Instance::get<game::Player>(game::ix::player);
        const qen::Vector3D at = p->shown();
        const qen::Camera* camera = qen::Camera::camera(0);
        const qen::Vector3D eye = camera->position(), turn = camera->angle();
        std::cerr << "game: frame " << frame() << " time " << getTime() << " menu "
                  << static_cast<bool>(tulve::QEN.Get(game::ix::menu)) << " player " << at.x << " " << at.y << " "
                  << at.z << " plane " << p->plane() << " platform " << (p->cPlatform() != nullptr) << " stage "
                  << static_cast<int>(stage()) << " deaths " << deaths() << " level " << level() << " checkpoint "
                  << (p->checkpoint() ? p->checkpoint()->plane() : -1) << " camera " << eye.x << " " << eye.y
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

// Takes "--data DIR" and "--level N" out of the arguments, so that the host's options see only their own.
bool takeGameOptions(int& argc, char** argv, std::string& data, int& level, std::string& error) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option != "--data" && option != "--level") {
            argv[kept++] = argv[i];
            continue;
        }
        if (i + 1 >= argc) {
            error = "option " + option + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        if (option == "--data") {
            data = value;
            continue;
        }
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != 0 || n < 1 || n > 1000) {
            error = "option --level needs a level number from 1";
            return false;
        }
        level = static_cast<int>(n);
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
    int level = 0;
    host::Options options;
    if (!takeGameOptions(argc, argv, data, level, error) || !host::parseOptions(argc, argv, options, error)) {
        return host::usageError("game", error);
    }
    // The engine's command line is only the program's name: the game takes no scripts.
    if (options.engineArgs.size() > 1 || options.server) return host::usageError("game", "the game takes no scripts");
    if (options.help) {
        std::cout << USAGE;
        return 0;
    }
    if (options.keys) {
        std::cout << qen::KeyNames::table();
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
    makeAbsolute(options.log);
    std::error_code entered;
    fs::current_path(data, entered);
    if (entered) {
        std::cerr << "game: cannot enter the data folder " << data << "\n";
        return 1;
    }
    return host::runGame("game", options, [&] { return std::make_unique<TracedGame>("./scripts/config.tvs", level, options.trace); });
}
