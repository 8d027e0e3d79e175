// tulve: the database's own shell. Runs script files and texts on a fresh
// database, or on a running engine it connects to, or reads script from standard input.
#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <iostream>

#include "interrupt.h"
#include "line_editor.h"
#include "objectdb/tulve.h"
#include "remote.h"
#include "shell.h"

namespace {

int runScripts(const tulve::shell::Arguments& arguments, tulve::shell::Runner& runner) {
    if (!arguments.sources.empty()) return runner.runSources(arguments.sources);
    if (!isatty(STDIN_FILENO)) {
        // Buffered reads straight from the descriptor: a pipe is read as fast as it fills.
        __gnu_cxx::stdio_filebuf<char> buffer(STDIN_FILENO, std::ios::in, 1 << 16);
        std::istream in(&buffer);
        return runner.runStream(in);
    }
    tulve::shell::catchInterrupt();
    tulve::shell::LineEditor editor(tulve::shell::LineEditor::defaultHistoryPath());
    runner.interact(editor);
    return runner.ended() ? 1 : 0;
}

int runRemote(const tulve::shell::Arguments& arguments) {
    tulve::shell::Remote remote(arguments.host, arguments.port);
    if (!remote.connect()) return 1;
    if (arguments.sources.empty() && isatty(STDIN_FILENO)) {
        std::cout << "Connected to " << arguments.host << ":" << arguments.port
                  << "; statements run there. %help says more." << std::endl;
    }
    return runScripts(arguments, remote);
}

} // namespace

int main(int argc, char** argv) {
    const tulve::shell::Arguments arguments = tulve::shell::parseArguments({argv + 1, argv + argc});
    if (!arguments.error.empty()) {
        std::cerr << "tulve: " << arguments.error << "\nTry 'tulve --help'.\n";
        return 2;
    }
    if (arguments.help) {
        std::cout << tulve::shell::usage();
        return 0;
    }
    if (arguments.version) {
        std::cout << "tulve " << TULVE_VERSION << "\n";
        return 0;
    }
    if (!arguments.host.empty()) return runRemote(arguments);
    tulve::Initialise();
    int status = 0;
    {
        tulve::shell::Session session;
        status = runScripts(arguments, session);
    }
    tulve::Finalise();
    return status;
}
