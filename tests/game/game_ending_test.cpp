// How the real game ends when the world around it goes wrong: broken data, stop signals and a
// display that dies under it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/private_display.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

// The trace line to wait for before acting on the running game; the trailing space keeps it from
// matching the start of "frame 30" or "frame 300".
const char* const RUNNING = "frame 3 ";

class GameEnding : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1); // no sound card needed, and no driver lines on standard error
        // The copy is named by process id, and any leftover folder of that name is removed first
        // so the copy never merges with an earlier run's files.
        m_data = fs::temp_directory_path() / ("game_ending_" + std::to_string(::getpid()));
        fs::remove_all(m_data);
        fs::copy(GAME_DATA, m_data, fs::copy_options::recursive);
        // Nothing the player keeps is read or written here.
        setenv("XDG_CONFIG_HOME", (m_data / "config").c_str(), 1);
    }
    void TearDown() override {
        fs::remove_all(m_data);
        unsetenv("XDG_CONFIG_HOME");
    }

    // Five frames are enough to load every script and model, and the 120 s limit counts a run that
    // goes on past it as hung.
    testsupport::Outcome play() {
        return testsupport::runProgram(GAME_PATH, {"--data", m_data.string(), "--frames", "5"}, "", "",
                                       std::chrono::seconds(120));
    }

    fs::path m_data;
};

// A broken model is first reported by its loader, at the line of the script that named it.
const std::string MODELS = "./scripts/models.tvs: line 4: error: ";

// Each case breaks one thing in a fresh copy and expects exit status 1: standard error starts with
// the loader's report when there is one, then holds exactly one line beginning "game: " that names
// the fault.
TEST_F(GameEnding, BrokenDataIsNamedInOneLine) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> breakData;
        const char* said;   // what the one line says, after "game: "
        std::string before; // the loader's report of why, before it
    } cases[] = {
        {"no start-up script", [](const fs::path& d) { fs::remove(d / "scripts/config.tvs"); }, "scripts/config.tvs",
         ""},
        {"no level", [](const fs::path& d) { fs::remove(d / "scripts/level1.tvs"); },
         "./scripts/level1.tvs: cannot be read", ""},
        {"no model file", [](const fs::path& d) { fs::remove(d / "models/gear12.ms3d"); },
         "models/gear12.ms3d: is not a model the game can load",
         MODELS + "Could not load models/gear12.ms3d: there is no such file\n"},
        {"a model file cut short", [](const fs::path& d) { fs::resize_file(d / "models/player.ms3d", 40); },
         "models/player.ms3d: is not a model the game can load",
         MODELS + "Could not load models/player.ms3d: it ends inside its vertices\n"},
        {"a level without its player",
         [](const fs::path& d) { std::ofstream(d / "scripts/level1.tvs") << "qen(world) = {(gravity, 1)};\n"; },
         "./scripts/level1.tvs: has no player", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so an earlier case's damage can't change a later
        // case's first error.
        fs::remove_all(m_data);
        fs::copy(GAME_DATA, m_data, fs::copy_options::recursive);
        c.breakData(m_data);
        const testsupport::Outcome run = play();
        EXPECT_EQ(run.status, 1);
        // rfind at position 0 tests for a prefix; an empty `before` always passes, which leaves
        // the whole of standard error to the checks on `last`.
        ASSERT_EQ(run.err.rfind(c.before, 0), 0u) << run.err;
        const std::string last = run.err.substr(c.before.size());
        EXPECT_EQ(last.rfind("game: ", 0), 0u) << run.err;
        EXPECT_NE(last.find(c.said), std::string::npos) << run.err;
        // The only newline in `last` is its final character, so the game printed exactly one line
        // after the loader's report.
        EXPECT_EQ(last.find('\n'), last.size() - 1) << run.err;
    }
}

TEST_F(GameEnding, StopSignalsEndTheRunCleanlyWithinASecond) {
    // SIGTERM and SIGINT each get a new game process; both must end with status 0, not by being
    // killed.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const testsupport::Started game = testsupport::startProgram(GAME_PATH, {"--data", m_data.string(), "--trace"});
        double seconds = 0;
        const testsupport::Outcome outcome =
            testsupport::actWhenShown(game, RUNNING, [&] { kill(game.pid, signal); }, seconds, std::chrono::seconds(120));
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_LT(seconds, testsupport::PROMPT_EXIT_SECONDS);
    }
}

TEST_F(GameEnding, NoDisplayEndsTheRunAtOnceWithOneLine) {
    // Without the data folder's fault or a display the game would otherwise play on unseen.
    const struct {
        // An empty DISPLAY and one that names display 9999 both leave the game with no display it
        // can open.
        const char* display;
    } cases[] = {{"DISPLAY="}, {"DISPLAY=:9999"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        const auto started = std::chrono::steady_clock::now();
        const testsupport::Started game =
            testsupport::startProgram(GAME_PATH, {"--data", m_data.string(), "--trace"}, "", {c.display});
        // Closing the child's standard input gives it end of file on that pipe.
        close(game.in);
        const testsupport::Outcome outcome = testsupport::finishProgram(game, {}, std::chrono::seconds(60));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(outcome.status, 1);
        EXPECT_LT(seconds, 10);
        EXPECT_EQ(outcome.err.rfind("game: Unable to open the display: ", 0), 0u) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        // No "frame" trace line means the game stopped before playing a single frame.
        EXPECT_EQ(outcome.err.find("frame"), std::string::npos) << "it played on: " << outcome.err;
    }
}

TEST_F(GameEnding, LostDisplayEndsTheRunWithOneLine) {
    // The game gets a private Xvfb display of its own, so stopping that display affects only this
    // game.
    testsupport::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const testsupport::Started game =
        testsupport::startProgram(GAME_PATH, {"--data", m_data.string(), "--trace"}, "", {"DISPLAY=" + display.name()});
    double seconds = 0;
    const testsupport::Outcome outcome =
        testsupport::actWhenShown(game, RUNNING, [&] { display.stop(); }, seconds, std::chrono::seconds(120));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_LT(seconds, testsupport::PROMPT_EXIT_SECONDS);
    const std::string line = "game: lost the connection to the display\n";
    ASSERT_GE(outcome.err.size(), line.size()) << outcome.err;
    // The line must come last, and the check below also requires its first occurrence to be that
    // last one, so it is printed exactly once.
    EXPECT_EQ(outcome.err.substr(outcome.err.size() - line.size()), line) << outcome.err;
    EXPECT_EQ(outcome.err.find(line), outcome.err.size() - line.size()) << outcome.err;
}

} // namespace
