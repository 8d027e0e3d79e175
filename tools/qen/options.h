// The host's own command-line options, taken out before the engine sees the rest.
#pragma once

#include <string>
#include <vector>

namespace host {

struct Options {
    long frames = -1;        // quit after this many frames; -1: run until quit
    double fixedDt = -1;     // seconds a frame; negative: the real clock
    std::string replay;      // scripted input
    std::string screenshot;  // where the last frame's picture goes; empty: nowhere
    std::string log;         // the file the message stream is copied to; empty: none
    bool echo = false;
    bool server = false;
    bool trace = false;
    bool help = false;
    bool version = false;
    bool keys = false;
    // Files the engine loaded are loaded again when they change: the host's default is on
    // (--no-watch), the game's off (--watch).
    bool watch = false;
    // What the engine's command line gets: the program name, script files, "-e" text.
    std::vector<std::string> engineArgs;
};

// Fills options from the command line; false with a message in error on bad usage.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

extern const char* const USAGE;

// The help lines of the options every program that runs the engine takes.
#define HOST_RUN_OPTIONS                                                                   \
    "  --frames N      quit after N frames\n"                                              \
    "  --fixed-dt S    advance the clock by exactly S seconds a frame\n"                   \
    "  --replay FILE   scripted input, one event a line:\n"                                \
    "                    FRAME key NAME down|up   (--keys lists the names)\n"              \
    "                    FRAME button left|middle|right down|up\n"                         \
    "                    FRAME quit\n"                                                     \
    "  --screenshot FILE\n"                                                                \
    "                  after the last frame, write the window's picture to FILE (PNG)\n"   \
    "  --echo          copy everything on the message stream to standard error\n"            \
    "  --log FILE      copy everything on the message stream to FILE (no log otherwise)\n"
#define HOST_INFO_OPTIONS                                                                  \
    "  --keys          list the key names --replay takes\n"                               \
    "  --help          show this help\n"                                                   \
    "  --version       show the version\n"

} // namespace host
