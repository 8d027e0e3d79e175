// The database's command-line shell: argument handling, the test for input that
// continues on the next line, and a session that runs script through one parser.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "objectdb/parser.h"

namespace tulve::shell {

// Whether script text leaves a brace, parenthesis, string or macro body open,
// read the way the parser reads it: '#' comments and character literals hide
// what they hold, a %define body counts raw braces, and a macro call takes the
// rest of its line as arguments.
bool leavesOpen(std::string_view text);

// One script to run: a file to read, or text given on the command line.
struct Source {
    bool file = false;
    std::string value;

    bool operator==(const Source&) const = default;
};

struct Arguments {
    std::vector<Source> sources;
    bool help = false;
    bool version = false;
    std::string error; // why the command line cannot be used; empty when it can

    bool operator==(const Arguments&) const = default;
};

// Reads the arguments after the program name, as the engine reads its command
// line: a word not starting with '-' is a file, "-e" takes the next argument as
// text, "--" words are the shell's own options; any other '-' word is an error.
Arguments parseArguments(const std::vector<std::string>& arguments);

// The help text for --help.
const char* usage();

// Runs script text with one parser, so later scripts see the `current` object
// and the macros that earlier ones left. Everything the database reports goes to
// standard error as "NAME: line N: error: MESSAGE" (or "warning:"), N counting
// the lines of that script itself.
class Session {
public:
    Session();
    ~Session();
    // Returns whether the text ran without an error being reported.
    bool run(const std::string& text, const std::string& name, int firstLine = 1);
    // A file that cannot be read is reported in one line and counts as an error.
    bool runFile(const std::string& path);
    // Runs every source in order, carrying on after errors; returns the exit status.
    int runSources(const std::vector<Source>& sources);
    // Reads the whole stream and runs it as one script; returns the exit status.
    int runStream(std::istream& in);
    // Reads line by line with prompts on standard output, running each line as
    // soon as it closes what it opened; errors are reported and the session
    // goes on until the end of the input.
    void interact(std::istream& in);

private:
    Parser m_parser;
};

} // namespace tulve::shell
