// The tulve shell attached to a running engine host (--connect) over real sockets on
// 127.0.0.1: it reads and changes the engine's settings, shows errors with their lines, keeps
// its line editing at a terminal, and fails clearly when refused or cut off.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/platform/posix_socket.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/terminal.h"

namespace {

namespace platform = qen::platform;
using Clock = std::chrono::steady_clock;

int freePort() {
    const int probe = platform::openSocket(true);
    platform::bindAny(probe, 0);
    const int port = platform::localPort(probe);
    platform::closeSocket(probe);
    return port;
}

// Whether a connection to the port can be made by the deadline.
bool accepting(int port, Clock::time_point deadline) {
    uint32_t loopback = 0;
    platform::resolve("127.0.0.1", loopback);
    while (Clock::now() < deadline) {
        const int socket = platform::openSocket(true);
        platform::ConnectResult result = platform::connectTo(socket, loopback, port);
        if (result == platform::ConnectResult::PENDING) {
            std::vector<platform::PollEntry> entries(1);
            entries[0].socket = socket;
            entries[0].write = true;
            platform::pollSockets(entries, 1000);
            result = platform::connectSucceeded(socket) ? platform::ConnectResult::CONNECTED : result;
        }
        platform::closeSocket(socket);
        if (result == platform::ConnectResult::CONNECTED) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The engine host run as a server that listens on a port of its own, trusting the addresses
// given, until the test ends.
class Engine {
public:
    explicit Engine(const std::string& trusted = "127.0.0.1") : m_port(freePort()) {
        const std::string setup = "qen(network) = {(port, " + std::to_string(m_port) + "), (trusted, \"" + trusted +
                                  "\"), (listening, true)};";
        m_host = testsupport::startProgram(QEN_HOST_PATH, {"--server", "--echo", "-e", setup});
        m_ready = m_host.pid > 0 && accepting(m_port, Clock::now() + std::chrono::seconds(20));
    }
    ~Engine() { stop(); }

    bool ready() const { return m_ready; }
    std::string target() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Stops the engine; what it wrote.
    testsupport::Outcome stop() {
        if (m_host.pid <= 0) return m_outcome;
        kill(m_host.pid, SIGTERM);
        close(m_host.in);
        m_outcome = testsupport::finishProgram(m_host, {}, std::chrono::seconds(30));
        m_host.pid = -1;
        return m_outcome;
    }

private:
    int m_port;
    testsupport::Started m_host;
    testsupport::Outcome m_outcome;
    bool m_ready = false;
};

testsupport::Outcome tulve(const Engine& engine, std::vector<std::string> arguments, const std::string& input = "") {
    arguments.insert(arguments.begin(), {"--connect", engine.target()});
    return testsupport::runProgram(TULVE_PATH, arguments, input);
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(Connect, ReadsAndChangesARunningEnginesSettings) {
    Engine engine;
    ASSERT_TRUE(engine.ready());
    // Piped input goes as one script; the change holds for the next shell too.
    const auto changed = tulve(engine, {}, "%query qen(serverfps);\nqen(serverfps) = 30;\n%query qen(serverfps);\n");
    EXPECT_EQ(changed.status, 0) << changed.err;
    EXPECT_EQ(changed.out, " = 60\n = 30\n");
    EXPECT_EQ(changed.err, "");
    const auto read = tulve(engine, {"-e", "%query qen(serverfps);"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, " = 30\n");
}

struct AnswerCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string out, err;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class Answers : public ::testing::TestWithParam<AnswerCase> {
protected:
    static void SetUpTestSuite() { s_engine = new Engine; }
    static void TearDownTestSuite() {
        delete s_engine;
        s_engine = nullptr;
    }
    static Engine* s_engine;
};

Engine* Answers::s_engine = nullptr;

TEST_P(Answers, ComeBackAsTheConsoleShowsThem) {
    const AnswerCase& c = GetParam();
    ASSERT_TRUE(s_engine->ready());
    const auto got = tulve(*s_engine, c.arguments, c.input);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Answers,
    ::testing::Values(
        // An error names the line it is on, counted from the start of what was sent; what ran
        // before it has happened.
        AnswerCase{"ErrorWithItsLine", {}, "world(a) = 1;\n%query world(a);\nworld(b) = ;\n", 1, " = 1\n",
                   "stdin from 127.0.0.1: line 3: error: Missing value\n"},
        AnswerCase{"WarningsAndOutputInOrder", {"-e", "%query 1; world(x)(y)(z) = 2; %query 2;"}, "", 0,
                   " = 1\n = 2\n",
                   "-e from 127.0.0.1: line 1: warning: cannot set world(x)(y)(z): world(x) is null\n"},
        // Each source is a request of its own, answered by one parser: %using carries over.
        AnswerCase{"OneParserForTheConnection",
                   {"-e", "world(u) = {(v, 8)}; %using world(u);", "-e", "%query current(v);"}, "", 0, " = 8\n", ""},
        // A file is read here and run there.
        AnswerCase{"MissingFileIsReportedHere", {"/nonexistent/a.tvs", "-e", "%query 3;"}, "", 1, " = 3\n",
                   "Cannot read /nonexistent/a.tvs: No such file or directory\n"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// A statement of some kilobytes goes in several messages, and so does its listing back.
TEST(Connect, LongScriptsAndAnswersSpanMessages) {
    Engine engine;
    ASSERT_TRUE(engine.ready());
    std::string set, listed;
    for (int i = 0; i < 300; ++i) {
        set += std::string(i ? ", " : "") + "(a" + std::to_string(i) + ", " + std::to_string(i) + ")";
        listed += "  a" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    }
    const auto got = tulve(engine, {"-e", "world(long) = {" + set + "}; %list world(long);"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(sortedLines(got.out), sortedLines(listed)); // a listing's order is the store's
    // An answer past 32 KB is cut, and says so.
    const auto big = tulve(engine, {"-e", "%listr world; %listr world; %listr world; %listr world; %listr world;"
                                          " %listr world; %listr world; %listr world; %listr world; %listr world;"});
    EXPECT_EQ(big.status, 0) << big.err;
    EXPECT_EQ(big.out.size(), 32768u);
    EXPECT_NE(big.err.find("The answer was cut: "), std::string::npos) << big.err;
}

TEST(Connect, AnEngineThatDoesNotTrustThePeerRefuses) {
    Engine engine("10.1.2.3");
    ASSERT_TRUE(engine.ready());
    const auto got = tulve(engine, {"-e", "qen(serverfps) = 5;", "-e", "%query 1;"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "tulve: " + engine.target() + " refused: Script from untrusted peer 127.0.0.1 refused.\n");
    const auto stopped = engine.stop();
    EXPECT_NE(stopped.err.find("Script from untrusted peer 127.0.0.1 refused."), std::string::npos) << stopped.err;
}

TEST(Connect, NoEngineOrALostOneFailsClearly) {
    const int port = freePort();
    const auto nobody = testsupport::runProgram(TULVE_PATH, {"--connect", "127.0.0.1:" + std::to_string(port), "-e", "%query 1;"});
    EXPECT_EQ(nobody.status, 1);
    EXPECT_EQ(nobody.err, "tulve: cannot connect to 127.0.0.1:" + std::to_string(port) +
                              ": no engine is listening there\n");
    // A peer that takes the connection and closes it without an answer.
    const int listener = platform::openSocket(true);
    ASSERT_TRUE(platform::bindAny(listener, 0) && platform::listenOn(listener, 4));
    const std::string target = "127.0.0.1:" + std::to_string(platform::localPort(listener));
    const auto started = testsupport::startProgram(TULVE_PATH, {"--connect", target, "-e", "%query 1;", "-e", "%query 2;"});
    std::vector<platform::PollEntry> entries(1);
    entries[0].socket = listener;
    entries[0].read = true;
    ASSERT_GT(platform::pollSockets(entries, 10000), 0);
    std::string address;
    const int peer = platform::acceptPeer(listener, address);
    ASSERT_GE(peer, 0);
    platform::closeSocket(peer);
    close(started.in);
    const auto lost = testsupport::finishProgram(started);
    platform::closeSocket(listener);
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.err, "tulve: lost the connection to " + target + "\n");
}

TEST(Connect, AtATerminalKeepsEditingHistoryAndQuit) {
    const testsupport::ScratchFolder home("connect_home"); // the shell keeps its history there
    Engine engine;
    ASSERT_TRUE(engine.ready());
    testsupport::Terminal terminal(home.path().string(), {"--connect", engine.target()});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.expect("Connected to " + engine.target())) << terminal.seen();
    ASSERT_TRUE(terminal.expect("tulve> ")) << terminal.seen();
    terminal.type("qen(serverfps) = 25;\n");
    ASSERT_TRUE(terminal.expect("tulve> ")) << terminal.seen();
    // The up arrow brings the statement back for editing: 25 becomes 24.
    terminal.type("\x1b[A");
    ASSERT_TRUE(terminal.expect("qen(serverfps) = 25;")) << terminal.seen();
    terminal.type("\b\b4;\n%query qen(serverfps);\n");
    ASSERT_TRUE(terminal.expect(" = 24\r\ntulve> ")) << terminal.seen();
    terminal.type("%nosuch\n");
    ASSERT_TRUE(terminal.expect("stdin from 127.0.0.1: line 4: error: Macro not found.\r\ntulve> ")) << terminal.seen();
    terminal.type("%quit\n");
    EXPECT_EQ(terminal.exitStatus(), 0) << terminal.seen();
}

// Ctrl-C gives up waiting for a statement the engine is still running; its answer, when it
// comes, is passed over, and the next statement gets its own.
TEST(Connect, CtrlCStopsWaitingAndTheLateAnswerIsPassedOver) {
    const testsupport::ScratchFolder home("connect_interrupt"); // where the engine runs, too
    {
        std::ofstream out("long.tvs");
        for (int i = 0; i < 600000; ++i) out << "world(n) = " << i << ";\n";
        out << "%query 7;\n";
    }
    Engine engine;
    ASSERT_TRUE(engine.ready());
    testsupport::Terminal terminal(home.path().string(), {"--connect", engine.target()});
    ASSERT_TRUE(terminal.expect("tulve> ")) << terminal.seen();
    terminal.type("%include \"long.tvs\"\n");
    ASSERT_TRUE(terminal.expect("long.tvs\"")) << terminal.seen();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    terminal.type("\x03");
    ASSERT_TRUE(terminal.expect("tulve: stopped waiting; the engine may still run the statement\r\ntulve> "))
        << terminal.seen();
    terminal.type("%query world(n);\n");
    // The engine answers once the long script is through: some seconds under the sanitizers.
    ASSERT_TRUE(terminal.expect(" = 599999\r\ntulve> ", std::chrono::seconds(60))) << terminal.seen();
    EXPECT_EQ(terminal.seen().find(" = 7"), std::string::npos) << terminal.seen();
    terminal.type("%quit\n");
    EXPECT_EQ(terminal.exitStatus(), 0) << terminal.seen();
}

} // namespace
