// The real game executable, run from a folder of the test's own with a fixed clock and scripted
// input: the menu, escape, running along the first gear, the picture it draws and where it finds
// its data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/picture.h"
#include "support/run_program.h"

namespace {

// One --trace line: the frame, whether the menu is up and where the player stands.
struct Traced {
    long frame = 0;
    bool menu = false;
    float x = 0, y = 0, z = 0;
    int plane = -1;
    bool platform = false;
};

std::vector<Traced> traced(const std::string& err) {
    std::vector<Traced> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("game: frame ", 0) != 0) continue;
        std::istringstream words(line);
        std::string word, time;
        Traced t;
        words >> word >> word >> t.frame >> word >> time >> word >> t.menu >> word >> t.x >> t.y >> t.z >> word >>
            t.plane >> word >> t.platform;
        lines.push_back(t);
    }
    return lines;
}

class GameRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need a display; run them through make test";
        setenv("ALSOFT_DRIVERS", "null", 1); // no sound card needed
        m_dir = std::filesystem::temp_directory_path() / ("game_run_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Runs the game with a fixed clock, the given scripted input and options, from the test's folder.
    testsupport::Outcome play(const std::string& replay, std::vector<std::string> options) {
        const std::string script = (m_dir / "input.txt").string();
        std::ofstream(script) << replay;
        options.insert(options.end(), {"--fixed-dt", "0.02", "--trace", "--replay", script});
        return testsupport::runProgram(GAME_PATH, options, "", m_dir.string(), std::chrono::seconds(120));
    }

    std::filesystem::path m_dir;
};

TEST_F(GameRunTest, EscapeOnTheMenuQuitsWithThePlayerStill) {
    const testsupport::Outcome run = play("3 key escape down\n", {"--frames", "300"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Traced> lines = traced(run.err);
    ASSERT_FALSE(lines.empty()) << run.err;
    EXPECT_EQ(lines.back().frame, 3);
    for (const Traced& t : lines) {
        EXPECT_TRUE(t.menu);
        EXPECT_FLOAT_EQ(t.x, lines.front().x);
        EXPECT_FLOAT_EQ(t.y, lines.front().y);
        EXPECT_FLOAT_EQ(t.z, lines.front().z);
    }
}

TEST_F(GameRunTest, SpaceStartsAndRightRunsAlongTheFirstGear) {
    // The first gear turns the player slowly toward -x by itself; running right (toward -x in
    // plane 0) takes it further.
    const std::string start = "2 key 32 down\n3 key 32 up\n";
    const testsupport::Outcome standing = play(start, {"--frames", "150"});
    const testsupport::Outcome running = play(start + "10 key right down\n", {"--frames", "150"});
    ASSERT_EQ(standing.status, 0) << standing.err;
    ASSERT_EQ(running.status, 0) << running.err;
    const std::vector<Traced> still = traced(standing.err), ran = traced(running.err);
    ASSERT_EQ(still.size(), 150u);
    ASSERT_EQ(ran.size(), 150u);
    EXPECT_TRUE(ran[0].menu);
    EXPECT_FALSE(ran[5].menu);
    for (const Traced* t : {&still.back(), &ran.back()}) {
        EXPECT_TRUE(t->platform);
        EXPECT_EQ(t->plane, 0);
        EXPECT_FLOAT_EQ(t->z, 0);
        EXPECT_GT(t->y, -1); // on the top of the first gear, not fallen off
    }
    // Teeth are walls to climb, so running gains only part of a unit a second on a gear.
    EXPECT_LT(ran.back().x, still.back().x - 0.2f);
}

TEST_F(GameRunTest, TheScreenshotShowsSkyAndGear) {
    const std::string shot = (m_dir / "shot.png").string();
    const testsupport::Outcome run = play("", {"--frames", "20", "--screenshot", shot});
    ASSERT_EQ(run.status, 0) << run.err;
    const testsupport::Picture picture = testsupport::readPng(shot);
    ASSERT_TRUE(picture.read);
    // Blue sky at the top, the first gear filling the bottom middle below the camera.
    const auto sky = picture.at(picture.width / 4, 5);
    EXPECT_GT(sky[2], sky[0] + 40);
    const auto gear = picture.at(picture.width / 2, picture.height - 5);
    EXPECT_LT(gear[2], sky[2] - 60);
}

TEST_F(GameRunTest, CommandLine) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* printed;
    } cases[] = {
        {{"--help"}, 0, "escape quits"},
        {{"--version"}, 0, "game "},
        {{"level.tvs"}, 2, "the game takes no scripts"},
        {{"-e", "x = 1;"}, 2, "the game takes no scripts"},
        {{"--frames", "0"}, 2, "needs a number"},
        {{"--data"}, 2, "option --data needs a value"},
        {{"--data", "/nonexistent", "--frames", "1"}, 1, "no game data in /nonexistent"},
        // The data folder named outright, from the folder of the test.
        {{"--data", GAME_DATA, "--frames", "2", "--trace"}, 0, "game: frame 2 "},
    };
    for (const auto& c : cases) {
        const testsupport::Outcome run = testsupport::runProgram(GAME_PATH, c.arguments, "", m_dir.string());
        SCOPED_TRACE(c.arguments[0]);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE((run.out + run.err).find(c.printed), std::string::npos) << run.out << run.err;
    }
}

} // namespace
