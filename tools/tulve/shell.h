// The database's command-line shell: argument handling, the test for input that
// continues on the next line, and a session that runs script through one parser.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "objectdb/parser.h"

namespace tulve::shell {

// Whether script text needs more lines before it runs: it leaves a brace,
// parenthesis, string or macro body open, or its last statement has no ';' yet.
// It is read the way the parser reads it: '#' comments and character literals
// hide what they hold, a %define body counts raw braces and ends the macro at
// its '}', a macro call takes the rest of its line as arguments and %include
// its file name, neither with a ';'.
bool leavesOpen(std::string_view text);

// Where an interactive session reads what is typed.
class LineSource {
public:
    virtual ~LineSource() = default;
    // The next line without its newline, after showing the prompt; nothing at the end of
    // the input. A line given up with Ctrl-C comes back empty with interrupted() true.
    virtual std::optional<std::string> read(const char* prompt) = 0;
    virtual bool interrupted() const { return false; }
    // A whole entry, once it has run, for the history.
    virtual void remember(const std::string&) {}
};

// Lines of a stream, the prompt written to standard output.
class StreamLines : public LineSource {
public:
    explicit StreamLines(std::istream& in) : m_in(in) {}
    std::optional<std::string> read(const char* prompt) override;

private:
    std::istream& m_in;
};

// What %help shows in an interactive session.
const char* interactiveHelp();

// One script to run: a file to read, or text given on the command line.
struct Source {
    bool file = false;
    std::string value;

    bool operator==(const Source&) const = default;
};

struct Arguments {
    std::vector<Source> sources;
    // --connect HOST:PORT: the sources run on the engine there.
    std::string host;
    int port = 0;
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

// Where statements run and how their outcome is shown: the same sources, streams and
// interactive sessions serve a database of the shell's own and an engine it is attached to.
class Runner {
public:
    // What the database reports here (a script that cannot be read, say) shows on standard
    // error, after what was printed so far.
    Runner();
    virtual ~Runner();
    // Runs script text named NAME, its first line firstLine; returns whether it ran without an
    // error being reported.
    virtual bool run(const std::string& text, const std::string& name, int firstLine = 1) = 0;
    // A file that cannot be read is reported in one line and counts as an error.
    virtual bool runFile(const std::string& path) = 0;
    // Nothing more can run (the engine attached to has gone or refuses).
    virtual bool ended() const { return false; }
    // Runs every source in order, carrying on after errors; returns the exit status.
    int runSources(const std::vector<Source>& sources);
    // Reads the whole stream and runs it as one script; returns the exit status.
    int runStream(std::istream& in);
    // Reads entry by entry with prompts, running each as soon as it is a whole
    // statement; errors are reported and the session goes on until the end of the
    // input, %quit or ended(). %help shows what can be typed. Ctrl-C gives up the entry
    // being typed, or stops the one running, and the session goes on.
    void interact(LineSource& lines);
    void interact(std::istream& in);
};

// Runs script text with one parser, so later scripts see the `current` object
// and the macros that earlier ones left. Everything the database reports goes to
// standard error as "NAME: line N: error: MESSAGE" (or "warning:"), N counting
// the lines of that script itself.
class Session : public Runner {
public:
    bool run(const std::string& text, const std::string& name, int firstLine = 1) override;
    bool runFile(const std::string& path) override;

private:
    Parser m_parser;
};

} // namespace tulve::shell
