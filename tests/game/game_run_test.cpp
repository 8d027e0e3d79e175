// The real game executable, run from a folder of the test's own with a fixed clock and scripted
// input: the menu, escape, running along the first gear, the start screen it draws, a death and
// where it finds its data.
#include <algorithm>
#include <iterator>

#include "game_program.h"

namespace gametest {
namespace {

using GameRunTest = GameProgramTest;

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
    // The first gear carries a player standing on it slowly toward +x; running right (toward +x
    // in plane 0) covers more than 3 units a second, over the teeth.
    const std::string start = "2 key space down\n3 key space up\n";
    const std::string data = dataWith(SMALL_WINDOW);
    const testsupport::Outcome standing = play(start, {"--data", data, "--frames", "60"});
    const testsupport::Outcome running = play(start + "10 key right down\n", {"--data", data, "--frames", "60"});
    ASSERT_EQ(standing.status, 0) << standing.err;
    ASSERT_EQ(running.status, 0) << running.err;
    const std::vector<Traced> still = traced(standing.err), ran = traced(running.err);
    ASSERT_EQ(still.size(), 60u);
    ASSERT_EQ(ran.size(), 60u);
    EXPECT_TRUE(ran[0].menu);
    EXPECT_FALSE(ran[5].menu);
    EXPECT_EQ(ran[5].stage, 1);
    for (const Traced* t : {&still.back(), &ran.back()}) {
        EXPECT_TRUE(t->platform);
        EXPECT_EQ(t->plane, 0);
        EXPECT_FLOAT_EQ(t->z, 0);
        EXPECT_GT(t->y, -2); // on the top of the first gear, not fallen off
    }
    EXPECT_GT(ran.back().x, still.back().x + 2.5f);
}

TEST_F(GameRunTest, TheMenuShowsTheTitleOverSkyAndGear) {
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
    // The title's golden letters in the upper third.
    EXPECT_GT(pixelsInTop(picture, picture.height / 3, golden), 300);
}

TEST_F(GameRunTest, ADeathShowsBeforeThePlayerStartsAgain) {
    // Running right without jumping: off the first gear's edge and down below the level.
    const std::string shot = (m_dir / "shot.png").string();
    const std::string data = dataWith(SMALL_WINDOW);
    const std::string replay = "1 key space down\n2 key space up\n9 key right down\n80 key right up\n";
    const testsupport::Outcome dying = play(replay, {"--data", data, "--frames", "110", "--screenshot", shot}, 1 / 30.0);
    ASSERT_EQ(dying.status, 0) << dying.err;
    const std::vector<Traced> lines = traced(dying.err);
    const auto died = std::find_if(lines.begin(), lines.end(), [](const Traced& t) { return t.deaths == 1; });
    ASSERT_NE(died, lines.end()) << "the player never died";
    ASSERT_LT(died->frame, 105) << "too late to see the death";
    // While it shows, the player stays where it fell, and "Ouch!" is written in red.
    EXPECT_FLOAT_EQ(lines.back().y, died->y);
    const testsupport::Picture picture = testsupport::readPng(shot);
    ASSERT_TRUE(picture.read);
    const auto red = [](const std::array<unsigned char, 3>& p) { return p[0] > 200 && p[1] < 120 && p[2] < 120; };
    EXPECT_GT(pixelsInTop(picture, picture.height / 3, red), 50);
    // A little over a second later the player is back where it started, alive.
    const testsupport::Outcome again = play(replay, {"--data", data, "--frames", "160"}, 1 / 30.0);
    const std::vector<Traced> later = traced(again.err);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.back().deaths, 1);
    EXPECT_GT(later.back().y, -1);
    EXPECT_LT(std::fabs(later.back().x - lines.front().x), 0.5f);
}

// Played for a while, with a key the game does not use pressed, which runs a macro of the start-up
// script: it lists the Null object between two markers, and the listing is empty. The run writes
// nothing into its working directory but the log it was asked for.
TEST_F(GameRunTest, NullStaysEmptyAndTheWorkingDirectoryUntouched) {
    const std::string data = dataWith(SMALL_WINDOW +
                                      "\n%define show { %query 11111; %list qen(nothing); %query 22222; }\n"
                                      "qen(core)(macros)(show)(trigger) = qen(keyboard)(keys)(f5);");
    const std::string replay = "1 key space down\n2 key space up\n5 key right down\n40 key f5 down\n";
    const testsupport::Outcome run = play(replay, {"--data", data, "--frames", "45", "--echo", "--log", "game.log"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(" = 11111\n = 22222\n"), std::string::npos) << run.err;
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) entries.push_back(entry.path().filename());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"data", "game.log", "input.txt"}));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(data) / "log.txt"));
    std::ifstream in(m_dir / "game.log");
    const std::string logged(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(logged.find(" = 11111\n = 22222\n"), std::string::npos) << logged;
}

TEST_F(GameRunTest, CommandLine) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* printed;
    } cases[] = {
        {{"--help"}, 0, "escape pauses"},
        {{"--version"}, 0, "game "},
        {{"level.tvs"}, 2, "the game takes no scripts"},
        {{"-e", "x = 1;"}, 2, "the game takes no scripts"},
        {{"--frames", "0"}, 2, "needs a whole number"},
        {{"--keys"}, 0, "  space         32   ' '\n"},
        {{"--log", "/nonexistent/game.log"}, 1, "game: cannot write the log /nonexistent/game.log: No such file"},
        {{"--data"}, 2, "option --data needs a value"},
        {{"--level"}, 2, "option --level needs a value"},
        {{"--level", "0"}, 2, "option --level needs a level number from 1"},
        {{"--level", "2x"}, 2, "option --level needs a level number from 1"},
        {{"--data", GAME_DATA, "--level", "4", "--frames", "1"}, 1, "game: there is no level 4: the levels are 1 to 3\n"},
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
} // namespace gametest
