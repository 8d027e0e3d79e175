/*
 * Handles the shell's command line and runs its scripts. parseArguments turns the words after the
 * program name into sources and options. Runner drives sources, a whole stream or an interactive
 * loop through the virtual run and runFile, which Session implements with one Parser. In the loop,
 * lines gather into a pending entry until Scanner finds it complete; then the entry runs and goes
 * to the history. Runner's constructor sends every diagnostic to standard error after flushing
 * standard output, and its destructor removes that handler.
 */
#include "shell.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>

#include "objectdb/diagnostics.h"

namespace tulve::shell {

namespace {

const char* const STDIN_NAME = "stdin";
const char* const PROMPT = "tulve> ";
const char* const CONTINUATION_PROMPT = "  ...> ";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Characters that end a word; each of them is a blank or a token of its own.
bool endsWord(char c) { return isBlank(c) || std::strchr("(),;[]{}", c) != nullptr; }
// These are the directives the parser handles itself. Any other %word is taken as a macro call,
// which the Scanner ends at the end of its line.
bool isBuiltIn(std::string_view directive) {
    static const std::string_view BUILT_IN[] = {"include", "query", "list", "listr", "define", "using"};
    return std::find(std::begin(BUILT_IN), std::end(BUILT_IN), directive) != std::end(BUILT_IN);
}

// Walks text token by token as the parser's lexer does, keeping only what
// decides whether the text is complete.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    // Stops at the first token cut off by the end of the text: it is open. Example: 'world(a) =
    // {(b, 1)' ends at depth 1, so it is open; adding '};' brings depth to 0, and the ';' sets
    // m_ended, so it is complete.
    bool leavesOpen() {
        for (skipBlanksAndComments(); !atEnd(); skipBlanksAndComments()) {
            if (!token()) return true;
        }
        // More closing than opening is an error the parser reports now.
        return m_depth > 0 || (m_depth == 0 && !m_ended);
    }

private:
    // Where a %define stands: its name comes next, then the '{' of its body.
    enum class Define { None, Name, Brace };

    bool atEnd() const { return m_at >= m_text.size(); }
    // Yields 0 at the end, and the loops that call it take 0 as the end of text. A NUL byte inside
    // the text stops them the same way.
    char next() { return atEnd() ? 0 : m_text[m_at++]; }

    // The loop repeats, so blanks and several comment lines in a row are all skipped.
    void skipBlanksAndComments() {
        for (;;) {
            while (!atEnd() && isBlank(m_text[m_at])) ++m_at;
            if (atEnd() || m_text[m_at] != '#') return;
            skipLine();
        }
    }

    // Stops before the line break, leaving it to the blank skipping.
    void skipLine() {
        while (!atEnd() && m_text[m_at] != '\n' && m_text[m_at] != '\r') ++m_at;
    }

    // Reads one token; false when the text ends inside it.
    bool token() {
        // What a %define or %include set applies only to the token right after it, so it is read
        // and reset before this token. m_ended is reset too, so only a token that ends a statement
        // sets it.
        const Define define = m_define;
        m_define = define == Define::Name ? Define::Brace : Define::None;
        const bool fileName = m_includeName;
        m_includeName = false;
        m_ended = false;
        const char c = next();
        // Only the '{' right after a %define's name opens a raw body. Whether that body closes
        // alone decides m_ended.
        if (define == Define::Brace && c == '{') return m_ended = closesMacroBody();
        switch (c) {
        case '"': {
            // A string ends a statement only as the file name of an %include: '%include "a.tvs"'
            // is complete without a ';'.
            const bool closed = closesString();
            m_ended = closed && fileName;
            return closed;
        }
        case '\'': skipCharacter(); return true;
        case '%': directive(); return true;
        case ';': m_ended = true; return true;
        // Opening brackets raise the depth. A ':' raises it too, so text after one stays open
        // until a ')' or '}' balances it.
        case '{':
        case '(':
        case ':': ++m_depth; return true; // ':' reads as '('
        case '}':
        case ')': --m_depth; return true;
        }
        // Anything else is a word running to the next blank or bracket, or a lone ',', ';' or
        // bracket. A bare word naming an %include file also ends the statement.
        if (!endsWord(c)) skipWord();
        m_ended = fileName;
        return true;
    }

    // A backslash skips the character after it, so an escaped quote does not close the string.
    // Running off the end leaves it open.
    bool closesString() {
        for (char c = next(); c != 0; c = next()) {
            if (c == '"') return true;
            if (c == '\\') next();
        }
        return false;
    }

    // The closing quote is skipped without being looked at, as the lexer does.
    void skipCharacter() {
        // After the opening quote comes either a backslash and one character, or one character;
        // then the closing quote.
        if (next() == '\\') next();
        next();
    }

    void skipWord() {
        while (!atEnd() && !endsWord(m_text[m_at])) ++m_at;
    }

    // A macro call takes the rest of its line as raw arguments, and needs no ';'; nor does
    // %include, once its file is named.
    void directive() {
        // The name runs to the next blank, so '%query x;' yields 'query'. The whole line of a
        // macro call is skipped and counts as a finished statement.
        const size_t start = m_at;
        while (!atEnd() && !isBlank(m_text[m_at])) ++m_at;
        const std::string_view name = m_text.substr(start, m_at - start);
        // These flags take effect on the next token, which token() reads and clears at its start.
        if (name == "define") m_define = Define::Name;
        m_includeName = name == "include";
        if (!isBuiltIn(name)) {
            skipLine();
            m_ended = true;
        }
    }

    // The body of a %define is raw text up to the '}' that closes its '{'.
    bool closesMacroBody() {
        // level counts the '{' nested inside the body, and the '}' met at level 0 closes it. In '
        // a { b } }' the inner '{' raises level to 1, the first '}' lowers it to 0, and the second
        // closes the body. Quotes inside the body are not treated specially.
        int level = 0;
        for (char c = next(); c != 0; c = next()) {
            if (c == '{') ++level;
            if (c == '}' && level-- == 0) return true;
        }
        return false;
    }

    std::string_view m_text;
    size_t m_at = 0;
    int m_depth = 0;
    Define m_define = Define::None;
    bool m_includeName = false; // the next token names the file of an %include
    // Starts true, so empty or comment-only text counts as complete instead of waiting for a ';'.
    bool m_ended = true;        // the last token ended a statement
};

// Reads one option of the shell's own into the arguments.
void option(const std::string& word, Arguments& result) {
    if (word == "--help") {
        result.help = true;
    } else if (word == "--version") {
        result.version = true;
    } else {
        result.error = "unknown option " + word;
    }
}

// The shell's own commands, which the parser does not know: nothing when line is script.
enum class Command { None, Help, Quit };

// Only a line holding nothing but %help, %quit or %exit is a command; blanks around it and
// trailing ';' are allowed. '  %quit;' is Quit, while '%quit now' is script. A line of blanks and
// ';' alone is not a command.
Command command(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    const size_t last = line.find_last_not_of(" \t;");
    if (first == std::string_view::npos || last == std::string_view::npos || last < first) return Command::None;
    const std::string_view word = line.substr(first, last - first + 1);
    if (word == "%help") return Command::Help;
    if (word == "%quit" || word == "%exit") return Command::Quit;
    return Command::None;
}

// HOST:PORT into the arguments, the port a number from 1 to 65535.
void target(const std::string& text, Arguments& result) {
    // rfind takes the last ':', so the host part may itself hold colons. The port must be 1 to 5
    // digits before stoi runs, so stoi cannot throw, and then it must lie in 1..65535. 'db:7000'
    // gives host 'db' and port 7000; ':7000', 'db:0' and 'db' are errors.
    const size_t colon = text.rfind(':');
    const std::string port = colon == std::string::npos ? "" : text.substr(colon + 1);
    const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    if (colon == 0 || !digits || std::stoi(port) < 1 || std::stoi(port) > 65535) {
        result.error = "--connect needs HOST:PORT, not '" + text + "'";
        return;
    }
    result.host = text.substr(0, colon);
    result.port = std::stoi(port);
}

} // namespace

bool leavesOpen(std::string_view text) { return Scanner(text).leavesOpen(); }

Arguments parseArguments(const std::vector<std::string>& arguments) {
    Arguments result;
    // Stops at the first error, so the words after it are not read. A word not starting with '-',
    // an empty one included, is a file.
    for (size_t i = 0; i < arguments.size() && result.error.empty(); ++i) {
        const std::string& word = arguments[i];
        if (word.empty() || word[0] != '-') {
            result.sources.push_back({true, word});
        } else if (word == "--connect") {
            if (i + 1 == arguments.size()) {
                result.error = word + " needs HOST:PORT";
            } else {
                target(arguments[++i], result);
            }
        } else if (word.rfind("--", 0) == 0) {
            option(word, result);
        } else if (word != "-e") {
            result.error = "unknown option " + word;
        } else if (i + 1 == arguments.size()) {
            result.error = word + " needs script text";
        } else {
            // The word after -e is taken as text even if it starts with '-'.
            result.sources.push_back({false, arguments[++i]});
        }
    }
    return result;
}

const char* usage() {
    return "usage: tulve [--connect HOST:PORT] [FILE.tvs | -e TEXT]...\n"
           "Runs script files and texts in order on a fresh database, with one parser.\n"
           "With none, reads script from standard input: all at once from a pipe; at a\n"
           "terminal statement by statement, with line editing and a history kept in\n"
           "~/.tulve_history, where an error is shown and the session goes on (the exit\n"
           "status is then 0), Ctrl-C stops the statement running, and %help says more.\n"
           "Errors and warnings go to standard error as FILE: line N: error: MESSAGE.\n"
           "  -e TEXT     run TEXT as script\n"
           "  --connect HOST:PORT\n"
           "              run everything on the engine listening there, which must trust\n"
           "              this machine (its qen(network)(trusted)), and show what it answers\n"
           "              as its console would; a refused or lost connection ends the shell\n"
           "              with status 1\n"
           "  --help      show this help and exit\n"
           "  --version   show the version and exit\n"
           "Exit status: 0 on success, 1 when an error was reported (a script or a file\n"
           "it included could not be read or parsed, or a statement failed as it ran),\n"
           "2 for bad usage.\n";
}

Runner::Runner() {
    Diagnostics::setHandler([](const Diagnostic& diagnostic) {
        std::cout << std::flush;
        std::cerr << diagnostic.str() << std::endl;
    });
}

// Removes the handler that the constructor set.
Runner::~Runner() { Diagnostics::setHandler(nullptr); }

// runText's status 0 means no error. Standard output is flushed so printed values appear before
// the next prompt or report.
bool Session::run(const std::string& text, const std::string& name, int firstLine) {
    const int status = runText(m_parser, text, name, firstLine);
    std::cout << std::flush;
    return status == 0;
}

bool Session::runFile(const std::string& path) {
    const int status = tulve::runFile(m_parser, path);
    std::cout << std::flush;
    return status == 0;
}

// A source that fails does not stop the rest. Once ended() is true, though, the remaining sources
// are skipped and the status is 1. Example: a failing file followed by '-e' text that runs gives
// 1.
int Runner::runSources(const std::vector<Source>& sources) {
    bool fine = true;
    for (const Source& source : sources) {
        if (ended()) return 1;
        // Command-line text is named '-e' in its reports.
        const bool ran = source.file ? runFile(source.value) : run(source.value, "-e");
        fine = ran && fine;
    }
    return fine ? 0 : 1;
}

// The whole stream is read before anything runs, so it is parsed as one script named stdin.
int Runner::runStream(std::istream& in) {
    std::string text, why;
    if (readScript(in, text, why) != 0) {
        Diagnostics::report({Diagnostic::ERROR, STDIN_NAME, 0, std::string("Cannot read ") + STDIN_NAME + ": " + why});
        return 1;
    }
    return run(text, STDIN_NAME) ? 0 : 1;
}

// The prompt is written even when the input is not a terminal; getline drops the newline.
std::optional<std::string> StreamLines::read(const char* prompt) {
    std::cout << prompt << std::flush;
    std::string line;
    if (!std::getline(m_in, line)) return std::nullopt;
    return line;
}

const char* interactiveHelp() {
    return "Type statements of the script language; each runs once it ends with ';'\n"
           "(a %define once its '}' closes, a macro call or %include at the end of its line):\n"
           "  world(gear) = {(teeth, 12)};     a value or a set\n"
           "  world(span) = world(gear)(teeth) * (2);   a live definition\n"
           "  %query PATH;  %list PATH;  %listr PATH;   show values and objects\n"
           "  %include FILE   %using PATH;   %define NAME { ... }   %NAME\n"
           "  %help   this text        %quit   end the session (so does Ctrl-D)\n"
           "Ctrl-C gives up the statement being typed, or stops the one running.\n"
           "The arrow keys edit the line and recall earlier statements, which are kept\n"
           "in ~/.tulve_history. The language is described in docs/language.md.\n";
}

void Runner::interact(std::istream& in) {
    StreamLines lines(in);
    interact(lines);
}

void Runner::interact(LineSource& lines) {
    std::string pending;
    int count = 0;
    int first = 1;
    // Stops when the input ends, on %quit, or once the runner has ended.
    while (!ended()) {
        const std::optional<std::string> line = lines.read(pending.empty() ? PROMPT : CONTINUATION_PROMPT);
        if (!line) break;
        ++count;
        // An interrupted read also drops any earlier lines of the entry that were pending.
        if (lines.interrupted()) {
            std::cout << std::endl; // the line given up stays on the screen above the new prompt
            pending.clear();
            continue;
        }
        // Commands are recognised only at the start of an entry; inside a pending entry, '%quit'
        // is script text.
        if (pending.empty()) {
            const Command typed = command(*line);
            if (typed == Command::Quit) return;
            if (typed == Command::Help) {
                std::cout << interactiveHelp() << std::flush;
                continue;
            }
            first = count;
        } else {
            // Lines are joined with '\n', so line numbers inside the entry stay right.
            pending += '\n';
        }
        pending += *line;
        if (leavesOpen(pending)) continue;
        // The entry runs whatever its outcome and then goes to the history. Its errors were
        // already reported through the handler, and the loop goes on.
        run(pending, STDIN_NAME, first);
        lines.remember(pending);
        pending.clear();
    }
    // Input that ended inside a brace or string, or before a ';', still runs, so it
    // happens or its error shows.
    if (!pending.empty() && !ended()) run(pending, STDIN_NAME, first);
    // Ends on a fresh line, so the shell's exit does not leave the cursor after a prompt.
    std::cout << std::endl;
}

} // namespace tulve::shell
