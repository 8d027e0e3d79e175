// qen-view: shows a model in a window (the engine host's run options apply, so a thumbnail
// renders headless with --frames and --screenshot), or with --info reports what model and
// picture files hold, without a window.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "info.h"
#include "options.h"
#include "runner.h"
#include "viewer.h"

namespace fs = std::filesystem;

namespace {

const char* const USAGE =
    "usage: qen-view [OPTION]... FILE\n"
    "       qen-view --info [--json] FILE...\n"
    "Shows a model (.ms3d, .x, .3ds, .obj) lit and framed: drag to turn, the wheel zooms,\n"
    "A plays the next animation, W draws wire frames, B the bones, N the normals.\n"
    "With --info, writes what each model or picture file holds; the status is 1 when any\n"
    "file could not be loaded.\n"
    "\n"
    "  --info          report the files, without a window\n"
    "  --json          report each file as one JSON object on a line\n"
    "  --anim NAME     play the animation NAME\n"
    HOST_RUN_OPTIONS
    HOST_INFO_OPTIONS;

struct ViewOptions {
    bool info = false, json = false;
    std::string animation;
    std::vector<std::string> files;
};

// Takes the viewer's own options and the file names out, leaving the host's options.
bool takeViewOptions(int& argc, char** argv, ViewOptions& v, std::string& error) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--info") {
            v.info = true;
        } else if (a == "--json") {
            v.json = true;
        } else if (a == "--anim") {
            if (i + 1 >= argc) {
                error = "option --anim needs a value";
                return false;
            }
            v.animation = argv[++i];
        } else if (a.rfind("-", 0) != 0) {
            v.files.push_back(a);
        } else {
            argv[kept++] = argv[i];
            // The host's options with a value keep it.
            if ((a == "--frames" || a == "--fixed-dt" || a == "--replay" || a == "--screenshot") && i + 1 < argc)
                argv[kept++] = argv[++i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

// The start-up script in the data folder beside the executable.
std::string startupScript() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return ((error ? fs::path(".") : self.parent_path()) / "qen-view-data" / "config" / "load.tvs").string();
}

// Script text that names the model; the start-up script shows it.
std::string showModel(const std::string& file) {
    std::string escaped;
    for (const char c : file) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return "qen(models) = {(view, {(filename, \"" + escaped + "\")})};";
}

} // namespace

int main(int argc, char** argv) {
    ViewOptions view;
    host::Options options;
    std::string error;
    if (!takeViewOptions(argc, argv, view, error) || !host::parseOptions(argc, argv, options, error)) {
        return host::usageError("qen-view", error);
    }
    if (options.help) {
        std::cout << USAGE;
        return 0;
    }
    if (options.version) {
        std::cout << "qen-view " << QEN_VERSION << "\n";
        return 0;
    }
    if (view.files.empty()) return host::usageError("qen-view", "no file named");
    if (view.info || view.json) {
        bool all = true;
        for (const std::string& file : view.files) all = view::report(file, view.json, std::cout) && all;
        return all ? 0 : 1;
    }
    if (view.files.size() > 1) return host::usageError("qen-view", "the window shows one file; --info takes several");
    const std::string startup = startupScript();
    if (!fs::is_regular_file(startup)) {
        std::cerr << "qen-view: its start-up script " << startup << " is missing\n";
        return 1;
    }
    std::vector<std::string> args = {argv[0], "-e", showModel(fs::absolute(view.files[0]).string())};
    std::vector<char*> engineArgs;
    for (std::string& a : args) engineArgs.push_back(a.data());
    return host::runGame("qen-view", options, [&] {
        return std::make_unique<view::Viewer>(startup.c_str(), static_cast<int>(engineArgs.size()), engineArgs.data(),
                                              view.animation);
    });
}
