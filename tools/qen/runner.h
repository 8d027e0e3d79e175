// What a program that runs the engine from the command line does around its game.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "options.h"
#include "src/engine/game.h"

namespace host {

// Writes "PROGRAM: MESSAGE" and the hint to ask for help; returns the bad-usage status 2.
int usageError(const char* program, const std::string& message);

// Runs the game that make builds, as the options say: scripted input, a fixed clock, the
// message stream echoed, a screenshot after the last frame. Returns the exit status: 1 when the
// game failed or the screenshot could not be written.
int runGame(const char* program, const Options& options, const std::function<std::unique_ptr<qen::Game>()>& make);

} // namespace host
