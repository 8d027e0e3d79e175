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
    bool echo = false;
    bool server = false;
    bool trace = false;
    bool help = false;
    bool version = false;
    // What the engine's command line gets: the program name, script files, "-e" text.
    std::vector<std::string> engineArgs;
};

// Fills options from the command line; false with a message in error on bad usage.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

extern const char* const USAGE;

} // namespace host
