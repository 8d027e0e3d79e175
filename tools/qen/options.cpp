#include "options.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace host {

const char* const USAGE =
    "usage: qen [OPTION]... [FILE.tvs | -e TEXT]...\n"
    "Runs the engine: the start-up script ./config/load.tvs, then each script file\n"
    "and each -e text in order.\n"
    "\n"
    HOST_RUN_OPTIONS
    "  --server        run the server configuration (no window)\n"
    "  --trace         write each call of the game's hooks to standard error\n"
    "  --no-watch      do not load a loaded file again when it changes on disk\n"
    HOST_INFO_OPTIONS;

namespace {

// A finite number, the whole text.
bool number(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(value);
}

// Frames: a whole number from 1 up.
bool frameCount(const char* text, long& frames) {
    double n = 0;
    if (!number(text, n) || n < 1 || n > LONG_MAX || n != std::floor(n)) return false;
    frames = static_cast<long>(n);
    return true;
}

// An option's value: the next argument.
const char* valueOf(int argc, char** argv, int& i, std::string& error) {
    if (i + 1 >= argc) {
        error = std::string("option ") + argv[i] + " needs a value";
        return nullptr;
    }
    return argv[++i];
}

bool hostOption(int argc, char** argv, int& i, Options& o, std::string& error) {
    const std::string name = argv[i];
    if (name == "--echo") return o.echo = true;
    if (name == "--server") return o.server = true;
    if (name == "--trace") return o.trace = true;
    if (name == "--help") return o.help = true;
    if (name == "--version") return o.version = true;
    if (name == "--keys") return o.keys = true;
    if (name == "--watch" || name == "--no-watch") {
        o.watch = name == "--watch";
        return true;
    }
    if (name != "--frames" && name != "--fixed-dt" && name != "--replay" && name != "--screenshot" && name != "--log") {
        error = "unknown option " + name;
        return false;
    }
    const char* value = valueOf(argc, argv, i, error);
    if (!value) return false;
    if (name == "--screenshot") {
        o.screenshot = value;
        return true;
    }
    if (name == "--log") {
        o.log = value; // opened, and refused when it cannot be, before the game starts
        return true;
    }
    if (name == "--replay") {
        o.replay = value; // read, and refused when it cannot be, before the game starts
        return true;
    }
    if (name == "--frames") {
        if (frameCount(value, o.frames)) return true;
        error = std::string("option --frames needs a whole number of at least 1, not ") + value;
        return false;
    }
    // A frame of no time, or of a time no clock can add up, is not a clock.
    if (number(value, o.fixedDt) && o.fixedDt > 0) return true;
    error = std::string("option --fixed-dt needs a number of seconds above 0, not ") + value;
    return false;
}

} // namespace

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
    o.engineArgs.push_back(argc > 0 ? argv[0] : "qen");
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0) {
            if (!hostOption(argc, argv, i, o, error)) return false;
            continue;
        }
        const std::string word = argv[i];
        if (word[0] == '-' && word != "-e") {
            error = "unknown option " + word;
            return false;
        }
        if (word == "-e" && i + 1 >= argc) {
            error = "option -e needs script text";
            return false;
        }
        o.engineArgs.push_back(word);
        // "-e" takes the next argument as script text, whatever it looks like.
        if (word == "-e") o.engineArgs.push_back(argv[++i]);
    }
    if (o.server) o.engineArgs.insert(o.engineArgs.end(), {"-e", "qen(server) = true;"});
    return true;
}

} // namespace host
