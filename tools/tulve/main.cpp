// tulve: the database's own shell. Runs script files and texts on a fresh
// database, or reads script from standard input.
#include <unistd.h>

#include <iostream>

#include "interrupt.h"
#include "line_editor.h"
#include "objectdb/tulve.h"
#include "shell.h"

namespace {

int runScripts(const tulve::shell::Arguments& arguments) {
    tulve::shell::Session session;
    if (!arguments.sources.empty()) return session.runSources(arguments.sources);
    if (!isatty(STDIN_FILENO)) return session.runStream(std::cin);
    tulve::shell::catchInterrupt();
    tulve::shell::LineEditor editor(tulve::shell::LineEditor::defaultHistoryPath());
    session.interact(editor);
    return 0;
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
    tulve::Initialise();
    const int status = runScripts(arguments);
    tulve::Finalise();
    return status;
}
