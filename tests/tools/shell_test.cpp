// The tulve shell: its reading of lines and arguments, a session in process,
// and the real program run through pipes and through a terminal.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/database_fixture.h"
#include "support/run_program.h"
#include "support/terminal.h"
#include "tools/tulve/shell.h"

namespace {

using namespace std::chrono_literals;
using tulve::shell::Arguments;
using tulve::shell::Source;
using testsupport::Terminal;

// Line continuation --------------------------------------------------------------

struct ContinuationCase {
    const char* text;
    bool open;
};

void PrintTo(const ContinuationCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class Continuation : public ::testing::TestWithParam<ContinuationCase> {};

TEST_P(Continuation, FollowsTheLexer) {
    EXPECT_EQ(tulve::shell::leavesOpen(GetParam().text), GetParam().open) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Continuation,
    ::testing::Values(
        ContinuationCase{"", false}, ContinuationCase{"x = 1;", false},
        ContinuationCase{"x = {(a, 1),", true}, ContinuationCase{"x = {(a, 1),\n(b, 2)};", false},
        ContinuationCase{"x = a(b", true}, ContinuationCase{"x = a(b(c)) + (d);", false},
        // ':' at the start of a token reads as '('; inside a word it is part of the word.
        ContinuationCase{"x = qen :window", true}, ContinuationCase{"x = <1:0:0:4>;", false},
        ContinuationCase{"x = \"open", true}, ContinuationCase{"x = \"escaped \\\" quote", true},
        ContinuationCase{"x = \"(\";", false}, ContinuationCase{"s = \"two\nlines\";", false},
        ContinuationCase{"x = '{';", false}, ContinuationCase{"x = '\\'';", false},
        ContinuationCase{"x = 1; # { a comment", false}, ContinuationCase{"# (\nx = (", true},
        // '#' starts a comment only where a token starts.
        ContinuationCase{"x = a#(b", true},
        ContinuationCase{"%define m {", true}, ContinuationCase{"%define m { a = {(b, 1)}; }", false},
        ContinuationCase{"%define m {\n  x = 1;\n}", false},
        // A macro body counts raw braces, even those in comments or strings.
        ContinuationCase{"%define m { # {\n x = 1; }", true},
        ContinuationCase{"%define m { s = \"{\"; }", true},
        // A macro call takes the rest of its line as arguments; a built-in directive does not.
        ContinuationCase{"%m (", false}, ContinuationCase{"%query a(", true},
        // A statement goes on until its ';', which no comment, string or character holds.
        ContinuationCase{"x = 1", true}, ContinuationCase{"x = {(a, 1)}\n", true},
        ContinuationCase{"x = 1; y = 2", true}, ContinuationCase{"%query a(b)", true},
        ContinuationCase{"x = 1 # ;", true}, ContinuationCase{"x = \";\"", true},
        ContinuationCase{"x = ';'", true}, ContinuationCase{"x =\n1\n;", false},
        // A macro call and an %include end with their line; a stray '}' runs, to be reported.
        ContinuationCase{"%include a.tvs", false}, ContinuationCase{"%include \"my file.tvs\"", false},
        ContinuationCase{"%include", true}, ContinuationCase{"}", false}));

// Arguments ----------------------------------------------------------------------

struct ArgumentsCase {
    std::vector<std::string> words;
    std::vector<Source> sources;
    bool help;
    bool version;
    std::string error;
    std::string host = "";
    int port = 0;
};

class ArgumentReading : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ArgumentReading, ReadsLikeTheEngine) {
    const ArgumentsCase& c = GetParam();
    const Arguments got = tulve::shell::parseArguments(c.words);
    EXPECT_TRUE(got.sources == c.sources);
    EXPECT_EQ(got.help, c.help);
    EXPECT_EQ(got.version, c.version);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.host, c.host);
    EXPECT_EQ(got.port, c.port);
}

Source file(const char* path) { return {true, path}; }
Source text(const char* script) { return {false, script}; }

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgumentReading,
    ::testing::Values(
        ArgumentsCase{{}, {}, false, false, ""},
        ArgumentsCase{{"a.tvs", "-e", "x = 1;", "b.tvs"},
                      {file("a.tvs"), text("x = 1;"), file("b.tvs")}, false, false, ""},
        // The word after -e is text even when it starts with '-'.
        ArgumentsCase{{"-e", "-e"}, {text("-e")}, false, false, ""},
        // Like the engine, only -e itself takes text; any other '-' word is a mistake.
        ArgumentsCase{{"-eval", "y = 2;"}, {}, false, false, "unknown option -eval"},
        ArgumentsCase{{"a.tvs", "-x", "-"}, {file("a.tvs")}, false, false, "unknown option -x"},
        ArgumentsCase{{"-"}, {}, false, false, "unknown option -"},
        ArgumentsCase{{"a.tvs", "--help"}, {file("a.tvs")}, true, false, ""},
        ArgumentsCase{{"--version"}, {}, false, true, ""},
        ArgumentsCase{{"--bogus", "a.tvs"}, {}, false, false, "unknown option --bogus"},
        ArgumentsCase{{"--"}, {}, false, false, "unknown option --"},
        ArgumentsCase{{"a.tvs", "-e"}, {file("a.tvs")}, false, false, "-e needs script text"},
        // --connect takes HOST:PORT, the port from 1 to 65535.
        ArgumentsCase{{"--connect", "gears.local:7575", "a.tvs"}, {file("a.tvs")}, false, false, "", "gears.local", 7575},
        ArgumentsCase{{"-e", "x;", "--connect", "127.0.0.1:1"}, {text("x;")}, false, false, "", "127.0.0.1", 1},
        ArgumentsCase{{"--connect"}, {}, false, false, "--connect needs HOST:PORT"},
        ArgumentsCase{{"--connect", "gears.local"}, {}, false, false, "--connect needs HOST:PORT, not 'gears.local'"},
        ArgumentsCase{{"--connect", ":7575"}, {}, false, false, "--connect needs HOST:PORT, not ':7575'"},
        ArgumentsCase{{"--connect", "h:0"}, {}, false, false, "--connect needs HOST:PORT, not 'h:0'"},
        ArgumentsCase{{"--connect", "h:65536"}, {}, false, false, "--connect needs HOST:PORT, not 'h:65536'"},
        ArgumentsCase{{"--connect", "h:-1"}, {}, false, false, "--connect needs HOST:PORT, not 'h:-1'"}));

// A session in process -------------------------------------------------------------

class SessionTest : public testsupport::DatabaseTest {
protected:
    void interact(const std::string& input) {
        std::istringstream in(input);
        session.interact(in);
    }

    testsupport::CapturedOutput output;
    tulve::shell::Session session;
};

TEST_F(SessionTest, InteractionContinuesOpenLinesAndGoesOnAfterErrors) {
    interact("%define show {\n"
             "  x = 2;\n"
             "  %query x(x);\n"
             "}\n"
             "%show\n"
             "= 1;\n"
             "s = \"a\n"
             "b\"; %query x(x);\n");
    EXPECT_EQ(output.out(), "tulve>   ...>   ...>   ...> tulve>  = 2\n"
                            "tulve> tulve>   ...>  = 2\n"
                            "tulve> \n");
    // Line 6 of the session, although the macro's own lines moved the parser's count on.
    EXPECT_EQ(output.err(), "stdin: line 6: error: Invalid statement or macro\n");
}

TEST_F(SessionTest, AStatementGoesOnUntilItsSemicolonAndTheShellHasItsOwnCommands) {
    interact("x = {(a,\n"
             "1)}\n"
             "; %query x(x)(a);\n"
             "%help\n"
             "%quit\n"
             "y = 2;\n");
    EXPECT_EQ(output.out(),
              "tulve>   ...>   ...>  = 1\ntulve> " + std::string(tulve::shell::interactiveHelp()) + "tulve> ");
    EXPECT_EQ(output.err(), "");
    EXPECT_EQ(tulve::OID("y").Get(tulve::OID("y")), tulve::Null) << "what follows %quit does not run";
}

TEST_F(SessionTest, InputEndingInsideAMacroBodyIsReported) {
    interact("x = 1;\n%define m {\n  y = 1;\n");
    EXPECT_EQ(output.err(), "stdin: line 3: error: Missing '}' at end of macro definition.\n");
    EXPECT_EQ(tulve::OID("x").Get(tulve::OID("x")), tulve::OID(1));
}

TEST_F(SessionTest, ScriptsShareOneParser) {
    EXPECT_TRUE(session.run("%using holder;", "-e"));
    EXPECT_TRUE(session.run("current(k) = 3;", "-e"));
    EXPECT_EQ(tulve::OID("holder").Get(tulve::OID("k")), tulve::OID(3));
}

// The real program -------------------------------------------------------------------

// Statements of a script that takes the shell some seconds to run.
const int LONG_SCRIPT_STATEMENTS = 3000000;

// Runs tulve with the arguments, the input on a pipe as its standard input.
testsupport::Outcome runTulve(const std::vector<std::string>& arguments, const std::string& input = "") {
    return testsupport::runProgram(TULVE_PATH, arguments, input);
}

// Script files in a folder of their own; "@/" in a case names that folder.
class ProgramFiles {
public:
    ProgramFiles() {
        char pattern[] = "/tmp/tulve_shell_XXXXXX";
        m_folder = mkdtemp(pattern);
        write("set.tvs", "x = 5;\n%using x;\n");
        write("show.tvs", "%query x(x);\ncurrent(y) = 6;\n%query x(y);\n");
        write("bad.tvs", "a = 1;\n= 2;\nb = 3;\n");
        write("include.tvs", "%include \"" + m_folder + "/missing.tvs\"\nz = 1;\n%query z(z);\n");
        write("includebad.tvs", "%include \"" + m_folder + "/bad.tvs\"\n%query a(a);\n");
        write("includedir.tvs", "z = 1;\n%include \"" + m_folder + "/dir\"\n%query z(z);\n");
        write("nul.tvs", std::string("z = 1;\nz = 2;\0z = 3;\n", 20));
        std::filesystem::create_directory(m_folder + "/dir");
        // Sparse: 2 GiB that take no room on disk.
        write("huge.tvs", "");
        std::filesystem::resize_file(m_folder + "/huge.tvs", uintmax_t(1) << 31);
    }
    ~ProgramFiles() { std::filesystem::remove_all(m_folder); }

    std::string expand(std::string text) const {
        for (size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at)) {
            text.replace(at, 1, m_folder);
        }
        return text;
    }

private:
    void write(const std::string& name, const std::string& text) { std::ofstream(m_folder + "/" + name) << text; }

    std::string m_folder;
};

struct ProgramCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string out;
    std::string err;
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

class Program : public ::testing::TestWithParam<ProgramCase> {
protected:
    ProgramFiles files;
};

TEST_P(Program, RunsScripts) {
    const ProgramCase& c = GetParam();
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments) arguments.push_back(files.expand(a));
    const testsupport::Outcome got = runTulve(arguments, c.input);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, files.expand(c.out));
    EXPECT_EQ(got.err, files.expand(c.err));
}

const std::string BAD_USAGE = "Try 'tulve --help'.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Program,
    ::testing::Values(
        ProgramCase{"FilesShareOneParser", {"@/set.tvs", "@/show.tvs"}, "", 0, " = 5\n = 6\n", ""},
        ProgramCase{"TextAndFilesInOrder",
                    {"-e", "x = 1; %using x;", "@/show.tvs", "-e", "%query x(x);"}, "", 0,
                    " = 1\n = 6\n = 1\n", ""},
        ProgramCase{"ErrorReportedAndLaterScriptsRun", {"@/bad.tvs", "-e", "%query a(a);"}, "", 1, " = 1\n",
                    "@/bad.tvs: line 2: error: Invalid statement or macro\n"},
        // Lines count from the start of each script, not of the parser's whole life.
        ProgramCase{"TextErrorCountsItsOwnLines", {"@/set.tvs", "-e", "y = 1;\n\ny = a(1;"}, "", 1,
                    "", "-e: line 3: error: Missing ')' or ']'\n"},
        ProgramCase{"MacroErrors", {"-e", "%define m {\n= 1;\n}\n%m"}, "", 1, "",
                    "-e: line 4: error: Invalid statement or macro (in macro m, line 2)\n"},
        ProgramCase{"MissingFile", {"@/none.tvs", "@/set.tvs", "-e", "%query x(x);"}, "", 1, " = 5\n",
                    "Cannot read @/none.tvs: No such file or directory\n"},
        ProgramCase{"DirectoryAsScript", {"@/dir", "-e", "%query 1;"}, "", 1, " = 1\n",
                    "Cannot read @/dir: Is a directory\n"},
        ProgramCase{"ScriptTooLarge", {"@/huge.tvs", "-e", "%query 1;"}, "", 1, " = 1\n",
                    "Cannot read @/huge.tvs: File too large (2147483648 bytes)\n"},
        ProgramCase{"ErrorInAnIncludedFile", {"@/includebad.tvs"}, "", 1, " = 1\n",
                    "@/bad.tvs: line 2: error: Invalid statement or macro\n"},
        ProgramCase{"DirectoryIncluded", {"@/includedir.tvs"}, "", 1, " = 1\n",
                    "@/includedir.tvs: line 2: error: Cannot read @/dir: Is a directory\n"},
        ProgramCase{"NulByte", {"@/nul.tvs", "-e", "%query z(z);"}, "", 1, " = 2\n",
                    "@/nul.tvs: line 2: error: NUL byte in script\n"},
        ProgramCase{"MissingInclude", {"@/include.tvs"}, "", 1, " = 1\n",
                    "@/include.tvs: line 1: error: Cannot read @/missing.tvs: No such file or directory\n"},
        ProgramCase{"PipedInputIsOneScript", {}, "x = 4;\n%query x(x);\n%list x;\n", 0, " = 4\n  x = 4\n", ""},
        ProgramCase{"PipedInputError", {}, "x = 4;\nx 4;\n", 1, "", "stdin: line 2: error: Invalid statement\n"},
        ProgramCase{"ArgumentsLeaveStandardInputAlone", {"-e", "%query x(x);"}, "x = 9;\n", 0, " = null\n", ""},
        ProgramCase{"Help", {"--help", "-e", "%query 1;"}, "", 0, tulve::shell::usage(), ""},
        ProgramCase{"Version", {"--version"}, "", 0, "tulve " TULVE_VERSION "\n", ""},
        // Bad usage is found before anything runs.
        ProgramCase{"UnknownOption", {"-e", "x = 1; %query x(x);", "--bogus"}, "", 2, "",
                    "tulve: unknown option --bogus\n" + BAD_USAGE},
        ProgramCase{"TextMissing", {"-e"}, "", 2, "", "tulve: -e needs script text\n" + BAD_USAGE},
        ProgramCase{"UnknownDashOption", {"-x", "-e", "x = 3;"}, "", 2, "", "tulve: unknown option -x\n" + BAD_USAGE}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// Standard input is read to its first NUL byte, which ends a script with an error: a stream
// of zeros, or a writer that keeps the pipe open after one, does not keep the shell waiting.
TEST(PipedInput, ANulByteEndsTheScriptWithoutWaitingForTheEndOfTheStream) {
    const testsupport::Started started = testsupport::startProgram(TULVE_PATH, {});
    ASSERT_GE(started.pid, 0);
    const std::string input("x = 4;\n%query x(x);\n\0x = 5;", 25);
    ASSERT_EQ(write(started.in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    const testsupport::Outcome got = testsupport::finishProgram(started);
    close(started.in);
    EXPECT_EQ(got.status, 1) << "still reading after the NUL byte";
    EXPECT_EQ(got.out, " = 4\n");
    EXPECT_EQ(got.err, "stdin: line 3: error: NUL byte in script\n");
}

// The program at a terminal ---------------------------------------------------------

TEST(Interactive, DefinesAMacroOverLinesRunsItAndGoesOnAfterAnError) {
    Terminal terminal;
    ASSERT_TRUE(terminal.started());
    const struct {
        const char* typed;
        const char* shown; // what must show next, after the echo of the line
    } steps[] = {
        {"%define greet {\n", "  ...> "},
        {"  x = 7;\n", "  ...> "},
        {"  %query x(x);\n", "  ...> "},
        {"}\n", "tulve> "},
        {"%greet\n", " = 7\r\ntulve> "},
        {"%nosuch\n", "stdin: line 6: error: Macro not found.\r\ntulve> "},
        {"s = \"two\n", "  ...> "},
        {"lines\"; %query x(x);\n", " = 7\r\ntulve> "},
    };
    ASSERT_TRUE(terminal.expect("tulve> ")) << terminal.seen();
    for (const auto& step : steps) {
        terminal.type(step.typed);
        ASSERT_TRUE(terminal.expect(step.shown)) << "after typing " << step.typed << "saw:\n" << terminal.seen();
    }
    terminal.type("\x04"); // end of input
    EXPECT_EQ(terminal.exitStatus(), 0) << terminal.seen();
}

// A folder that stands for the user's home while a session keeps its history there.
class Home {
public:
    Home() {
        char pattern[] = "/tmp/tulve_home_XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~Home() { std::filesystem::remove_all(m_path); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

const char* const UP = "\x1b[A";
const char* const CTRL_C = "\x03";
const char* const CTRL_D = "\x04";

TEST(Interactive, RecallsEarlierStatementsAlsoFromAnEarlierSession) {
    const Home home;
    {
        Terminal terminal(home.path());
        ASSERT_TRUE(terminal.expect("tulve> ")) << terminal.seen();
        terminal.type("x = 41;\n");
        ASSERT_TRUE(terminal.expect("tulve> ")) << terminal.seen();
        // The up arrow brings the statement back for editing: the end of the line becomes 2;.
        // Each key waits for the line it redraws, so nothing is typed ahead of the editor.
        terminal.type(UP);
        ASSERT_TRUE(terminal.expect("x = 41;")) << terminal.seen();
        terminal.type("\b\b2;\n%query x(x);\n");
        ASSERT_TRUE(terminal.expect(" = 42\r\ntulve> ")) << terminal.seen();
        terminal.type(CTRL_D);
        ASSERT_EQ(terminal.exitStatus(), 0) << terminal.seen();
    }
    std::ifstream history(home.path() + "/.tulve_history");
    std::stringstream kept;
    kept << history.rdbuf();
    // libedit's file writes a blank as \040.
    EXPECT_NE(kept.str().find("x\\040=\\04042;"), std::string::npos) << kept.str();
    // A new session starts with the history of the last: two steps up is "x = 42;".
    Terminal terminal(home.path());
    ASSERT_TRUE(terminal.expect("tulve> ")) << terminal.seen();
    terminal.type(UP);
    ASSERT_TRUE(terminal.expect("%query x(x);")) << terminal.seen();
    terminal.type(UP);
    ASSERT_TRUE(terminal.expect("x = 42;")) << terminal.seen();
    terminal.type("\n%query x(x);\n");
    ASSERT_TRUE(terminal.expect(" = 42\r\ntulve> ")) << terminal.seen();
    terminal.type("%quit\n");
    EXPECT_EQ(terminal.exitStatus(), 0) << terminal.seen();
}

// Ctrl-C while typing gives up the statement; while a statement runs (a long script being
// included) it stops it, and the session goes on with what ran before it.
TEST(Interactive, CtrlCGivesUpTheStatementTypedOrStopsTheOneRunning) {
    const Home home;
    const std::string script = home.path() + "/long.tvs";
    {
        std::ofstream out(script);
        for (int i = 0; i < LONG_SCRIPT_STATEMENTS; ++i) out << "world(n) = " << i << ";\n";
        out << "world(done) = true;\n";
    }
    Terminal terminal(home.path());
    ASSERT_TRUE(terminal.expect("tulve> ")) << terminal.seen();
    terminal.type("world(before) = 1;\n");
    ASSERT_TRUE(terminal.expect("tulve> ")) << terminal.seen();
    terminal.type("world(given) = {(up,\n");
    ASSERT_TRUE(terminal.expect("  ...> ")) << terminal.seen();
    terminal.type(CTRL_C);
    ASSERT_TRUE(terminal.expect("tulve> ")) << terminal.seen();
    terminal.type("%include \"" + script + "\"\n");
    ASSERT_TRUE(terminal.expect(script)) << terminal.seen();
    std::this_thread::sleep_for(200ms);
    terminal.type(CTRL_C);
    ASSERT_TRUE(terminal.expect("error: Interrupted")) << terminal.seen();
    ASSERT_TRUE(terminal.expect("tulve> ")) << terminal.seen();
    terminal.type("%query world(done); %query world(before); %query world(given);\n");
    EXPECT_TRUE(terminal.expect(" = null\r\n = 1\r\n = null\r\ntulve> ")) << terminal.seen();
    terminal.type(CTRL_D);
    EXPECT_EQ(terminal.exitStatus(), 0) << terminal.seen();
}

} // namespace
