/*
 * Wraps a game's run in the host options: scripted input, log, echo, clock and file watching are
 * set up, the caller's game is built and run, and the set-up is undone afterwards.
 */
#include "runner.h"

#include <cstdlib>
#include <iostream>

#include "replay.h"
#include "screenshot.h"
#include "src/core/filewatch.h"
#include "src/core/log.h"
#include "src/platform/sdl_events.h"

namespace host {

int usageError(const char* program, const std::string& message) {
    std::cerr << program << ": " << message << "\nTry '" << program << " --help'.\n";
    return 2;
}

int runGame(const char* program, const Options& options, const std::function<std::unique_ptr<qen::Game>()>& make) {
    Replay replay;
    std::string error;
    // A bad replay file counts as bad usage: status 2, before anything else is set up.
    if (!options.replay.empty() && !replay.load(options.replay, error)) return usageError(program, error);
    if (options.frames > 0) replay.quitAfter(options.frames);
    // Installed even with no script, whose poll then gives only the --frames quit.
    qen::platform::setEventSource(&replay);
    if (!options.log.empty() && !qen::Log::open(options.log, error)) {
        std::cerr << program << ": " << error << "\n";
        return 1;
    }
    if (options.echo) qen::cout.buffer().echo(&std::cerr);
    if (options.fixedDt >= 0) qen::Game::fixedFrameTime(options.fixedDt);
    qen::FileWatch::enable(options.watch);

    int status = 0;
    {
        // The block destroys the game before the log closes and the local replay stops being the
        // event source.
        const std::unique_ptr<qen::Game> game = make();
        // A fixed clock makes a run repeatable, random numbers included.
        if (options.fixedDt >= 0) std::srand(1);
        game->run();
        status = game->exitStatus();
        // Only a run ending with status 0 gets its screenshot.
        if (status == 0 && !options.screenshot.empty() && !writeScreenshot(options.screenshot, error)) {
            std::cerr << program << ": " << error << "\n";
            status = 1;
        }
    }
    qen::FileWatch::enable(false);
    qen::cout.buffer().flushEcho();
    qen::Log::close();
    qen::platform::setEventSource(nullptr);
    return status;
}

} // namespace host
