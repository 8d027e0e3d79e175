// qen-view: shows a model in a window (the engine host's run options apply, so a thumbnail
// renders headless with --frames and --screenshot), or with --info reports what model and
// picture files hold, without a window.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "info.h"
#include "options.h"
#include "src/render/image.h"
#include "runner.h"
#include "viewer.h"

namespace fs = std::filesystem;

namespace {

// HOST_RUN_OPTIONS and HOST_INFO_OPTIONS must be string literals, which the compiler joins onto
// the text.
const char* const USAGE =
    "usage: qen-view [OPTION]... FILE\n"
    "       qen-view --info [--json] FILE...\n"
    "Shows a model (.ms3d, .x, .3ds, .obj) lit, upright and framed from its front, playing\n"
    "its animation, or a picture (.tga, .bmp, .png, .jpg): drag to turn, the wheel zooms,\n"
    "A plays the next animation, W draws wire frames, B the bones, N the normals, U turns\n"
    "another axis up. A file that cannot be loaded shows why, on the screen and here.\n"
    "With --info, writes what each model or picture file holds; the status is 1 when any\n"
    "file could not be loaded.\n"
    "\n"
    "  --info          report the files, without a window\n"
    "  --json          report each file as one JSON object on a line\n"
    "  --anim NAME     play the animation NAME (else the model's own, else its first)\n"
    "  --up AXIS       the model's axis that points up: x, y or z (z for .3ds files, else y)\n"
    HOST_RUN_OPTIONS
    HOST_INFO_OPTIONS;

// These are the options the viewer takes for itself. Everything else is left in argv for
// host::parseOptions.
struct ViewOptions {
    bool info = false, json = false;
    std::string animation;
    char up = 0; // 0: as the format has it
    std::vector<std::string> files;
};

// Takes the value of an option; false, with the error, when there is none.
bool value(int argc, char** argv, int& i, std::string& into, std::string& error) {
    // On success i moves past the value, so the caller's loop does not see the value again as an
    // argument.
    if (i + 1 >= argc) {
        error = std::string("option ") + argv[i] + " needs a value";
        return false;
    }
    into = argv[++i];
    return true;
}

bool endsWith(std::string name, const std::string& ending) {
    // name is taken by value so it can be lowered in place. ending must be given in lower case, so
    // Model.3DS matches .3ds.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

// Takes the viewer's own options and the file names out, leaving the host's options.
bool takeViewOptions(int& argc, char** argv, ViewOptions& v, std::string& error) {
    // argv is compacted in place, and kept counts the entries left after the program name. An
    // argument not starting with "-" is a file name, and any other unknown argument is left for
    // the host. For example, "qen-view --up z --frames 10 a.ms3d" leaves "qen-view --frames 10"
    // with argc 3, and a.ms3d in files.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--info") {
            v.info = true;
        } else if (a == "--json") {
            v.json = true;
        } else if (a == "--anim") {
            if (!value(argc, argv, i, v.animation, error)) return false;
        } else if (a == "--up") {
            std::string axis;
            if (!value(argc, argv, i, axis, error)) return false;
            if (axis != "x" && axis != "y" && axis != "z") {
                error = "option --up takes x, y or z, not '" + axis + "'";
                return false;
            }
            v.up = axis[0];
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
    // kept never exceeds argc, so this write stays inside the original array and ends argv with a
    // null, as argv ended at start.
    argv[argc] = nullptr;
    return true;
}

// The start-up script in the data folder beside the executable.
std::string startupScript() {
    std::error_code error;
    // On Linux, /proc/self/exe links to the running executable. If the link cannot be read, the
    // data folder is looked for under the current directory instead.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return ((error ? fs::path(".") : self.parent_path()) / "qen-view-data" / "config" / "load.tvs").string();
}

// Script text that names the model or the picture; the start-up script shows a model.
std::string showFile(const std::string& file, bool picture) {
    std::string escaped;
    // Quotes and backslashes each get a backslash in front, so a file name holding either survives
    // inside the script's double-quoted string.
    for (const char c : file) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    // Both forms store the file under the key view, which the viewer looks up. A picture is loaded
    // with compress set to false.
    if (picture) return "qen(textures) = {(view, {(filename, \"" + escaped + "\"), (compress, false)})};";
    return "qen(models) = {(view, {(filename, \"" + escaped + "\")})};";
}

} // namespace

int main(int argc, char** argv) {
    ViewOptions view;
    host::Options options;
    std::string error;
    // The viewer's options are taken out first, so the host's parser sees only the options it
    // knows.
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
    // --json alone also selects the report. report runs before the &&, so every file is reported
    // even after one fails, and the status is 1 if any file failed.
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
    view::ViewSettings settings;
    settings.file = view.files[0];
    settings.animation = view.animation;
    // An explicit --up wins. Otherwise a .3ds file, in any letter case, stands z-up and every
    // other file y-up.
    settings.up = view.up ? view.up : endsWith(settings.file, ".3ds") ? 'z' : 'y';
    settings.picture = qen::imageFormat(settings.file) != nullptr;
    // The engine gets an argv of its own: the program name, -e and the script naming the file by
    // absolute path. None of the viewer's or the host's options reach it.
    std::vector<std::string> args = {argv[0], "-e", showFile(fs::absolute(settings.file).string(), settings.picture)};
    std::vector<char*> engineArgs;
    // These pointers refer to the strings in args, which must stay alive while runGame runs; both
    // live until main returns.
    for (std::string& a : args) engineArgs.push_back(a.data());
    return host::runGame("qen-view", options, [&] {
        return std::make_unique<view::Viewer>(startup.c_str(), static_cast<int>(engineArgs.size()), engineArgs.data(),
                                              settings);
    });
}
