// Every example runs in the engine host for a few frames on a fixed clock: it must end
// cleanly without an error line, draw something (a picture of one colour means nothing was
// drawn), and, when it moves or is played by keys, draw a different picture later on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/picture.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

struct Example {
    const char* name;
    bool moves;           // later frames differ from earlier ones
    const char* replay;   // keys pressed, in the host's replay format
};

const Example EXAMPLES[] = {
    {"box_and_light", false, ""},
    {"textures", false, ""},
    {"materials", false, ""},
    {"model", true, ""},
    {"skybox", false, ""},
    {"fog", false, ""},
    {"text", false, ""},
    {"sprites", true, ""},
    {"particles", true, ""},
    {"primitives", false, ""},
    {"cameras", false, ""},
    {"shaders", false, ""},
    {"sound", true, "2 key s down\n3 key s up\n5 key m down\n"},
    {"keys", true, "5 key r down\n6 key r up\n6 key right down\n7 key right up\n7 key space down\n"},
    {"spinning_box", true, ""},
    {"paddle", true, ""},
};

// A case is named by its example in test output.
void PrintTo(const Example& example, std::ostream* out) { *out << example.name; }

// Frames at which the paddle is moved under the ball, at 0.05 s a frame, for three catches.
const char* const PADDLE_WIN = "5 key right down\n15 key right up\n40 key left down\n62 key left up\n"
                               "120 key right down\n143 key right up\n";

constexpr int EARLY_FRAMES = 4, LATE_FRAMES = 12;
// How long one run may take before it counts as hung: generous, since the sanitizer build on
// a busy machine takes over a minute for what takes a second here.
constexpr std::chrono::seconds RUN_LIMIT(300);

bool uniform(const testsupport::Picture& picture) {
    for (size_t i = 3; i + 2 < picture.rgb.size(); i += 3) {
        if (picture.rgb[i] != picture.rgb[0] || picture.rgb[i + 1] != picture.rgb[1] ||
            picture.rgb[i + 2] != picture.rgb[2]) {
            return false;
        }
    }
    return true;
}

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ExampleRun : public ::testing::TestWithParam<Example> {
protected:
    testsupport::Picture run(int frames) {
        const Example& example = GetParam();
        const std::string picture = m_scratch.path().string() + "/" + example.name + std::to_string(frames) + ".png";
        std::vector<std::string> arguments = {"--frames", std::to_string(frames), "--fixed-dt", "0.05", "--echo",
                                              "--screenshot", picture};
        if (*example.replay) {
            const std::string replay = m_scratch.path().string() + "/input.txt";
            std::ofstream(replay) << example.replay;
            arguments.insert(arguments.end(), {"--replay", replay});
        }
        arguments.push_back(std::string(example.name) + ".tvs");
        const auto got = testsupport::runProgram(QEN_HOST_PATH, arguments, "", EXAMPLES_DIR, RUN_LIMIT);
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.err.find("@err"), std::string::npos) << got.err;
        EXPECT_EQ(got.err.find("Error"), std::string::npos) << got.err;
        return testsupport::readPng(picture);
    }

    void SetUp() override { setenv("ALSOFT_DRIVERS", "null", 1); } // no sound card needed, no driver lines

    testsupport::ScratchFolder m_scratch{"example"};
};

TEST_P(ExampleRun, RunsCleanlyAndDraws) {
    const testsupport::Picture early = run(EARLY_FRAMES);
    ASSERT_TRUE(early.read);
    EXPECT_FALSE(uniform(early)) << "nothing was drawn";
    if (!GetParam().moves) return;
    const testsupport::Picture late = run(LATE_FRAMES);
    ASSERT_TRUE(late.read);
    EXPECT_NE(early.rgb, late.rgb) << "the picture did not change between frames " << EARLY_FRAMES << " and "
                                   << LATE_FRAMES;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleRun, ::testing::ValuesIn(EXAMPLES),
                         [](const ::testing::TestParamInfo<Example>& info) { return std::string(info.param.name); });

// The tutorial's steps, each a whole script in a ```tvs block.
std::vector<std::string> tutorialSteps() {
    std::istringstream text(read(TUTORIAL));
    std::vector<std::string> steps;
    std::string line, *step = nullptr;
    while (std::getline(text, line)) {
        if (step && line == "```") {
            step = nullptr;
        } else if (step) {
            *step += line + "\n";
        } else if (line == "```tvs") {
            step = &steps.emplace_back();
        }
    }
    return steps;
}

// Every step runs cleanly; each after the first (a window of one colour) draws something, a
// step that follows the clock moves, and a step played by keys shows their effect.
TEST(Tutorial, EveryStepRuns) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    const testsupport::ScratchFolder scratch("tutorial");
    const std::string folder = scratch.path().string();
    std::ofstream(folder + "/keys.txt") << "3 key r down\n4 key right down\n5 key space down\n";
    const std::vector<std::string> steps = tutorialSteps();
    ASSERT_GE(steps.size(), 5u);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        const std::string script = folder + "/step" + std::to_string(i + 1) + ".tvs";
        std::ofstream(script) << steps[i];
        const auto picture = [&](bool keys, int frames = 8) {
            const std::string png = script + (keys ? ".keys" : "") + std::to_string(frames) + ".png";
            std::vector<std::string> arguments = {"--frames", std::to_string(frames), "--fixed-dt", "0.05", "--echo",
                                                  "--screenshot", png};
            if (keys) arguments.insert(arguments.end(), {"--replay", folder + "/keys.txt"});
            arguments.push_back(script);
            const auto got = testsupport::runProgram(QEN_HOST_PATH, arguments, "", EXAMPLES_DIR, RUN_LIMIT);
            EXPECT_EQ(got.status, 0) << got.err;
            EXPECT_EQ(got.err.find("@err"), std::string::npos) << got.err;
            EXPECT_EQ(got.err.find("Error"), std::string::npos) << got.err;
            return testsupport::readPng(png);
        };
        const testsupport::Picture still = picture(false);
        ASSERT_TRUE(still.read);
        EXPECT_EQ(uniform(still), i == 0);
        if (steps[i].find("qen(time)") != std::string::npos) {
            const testsupport::Picture earlier = picture(false, 4);
            ASSERT_TRUE(earlier.read);
            EXPECT_NE(still.rgb, earlier.rgb) << "nothing moved between frames 4 and 8";
        }
        if (steps[i].find("(keys)") == std::string::npos) continue;
        const testsupport::Picture played = picture(true);
        ASSERT_TRUE(played.read);
        EXPECT_NE(still.rgb, played.rgb) << "the keys changed nothing";
    }
}

// Two engines: the listening one runs the script text the other sends when t is pressed,
// which writes a greeting and turns its box green. The listener is told to quit once greeted,
// so its picture is taken after the message came.
TEST(TwoEngines, TheListenerRunsWhatTheTalkerSends) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    const testsupport::ScratchFolder scratch("two_engines");
    const std::string folder = scratch.path().string();
    std::ofstream(folder + "/talk.txt") << "20 key t down\n";
    const testsupport::Started listener = testsupport::startProgram(
        QEN_HOST_PATH,
        {"--frames", "5000", "--echo", "--screenshot", folder + "/listen.png", "network_listen.tvs", "-e",
         "%define done { qen(running) = false; } qen(core)(macros)(done)(trigger) = qen(greeted);"},
        EXAMPLES_DIR);
    ASSERT_GT(listener.pid, 0);
    close(listener.in);
    testsupport::Outcome heard;
    ASSERT_TRUE(testsupport::awaitError(listener, "Listening on port 47575", heard, RUN_LIMIT))
        << heard.err;
    const auto talker = testsupport::runProgram(
        QEN_HOST_PATH, {"--frames", "40", "--fixed-dt", "0.05", "--echo", "--replay", folder + "/talk.txt",
                        "network_talk.tvs"},
        "", EXAMPLES_DIR, RUN_LIMIT);
    heard = testsupport::finishProgram(listener, heard, RUN_LIMIT);
    EXPECT_EQ(talker.status, 0) << talker.err;
    EXPECT_EQ(talker.err.find("@err"), std::string::npos) << talker.err;
    ASSERT_EQ(heard.status, 0) << heard.err;
    EXPECT_EQ(heard.err.find("@err"), std::string::npos) << heard.err;
    const testsupport::Picture picture = testsupport::readPng(folder + "/listen.png");
    ASSERT_TRUE(picture.read);
    const auto box = picture.at(picture.width / 2, picture.height / 2);
    EXPECT_GT(box[1], 2 * box[0]) << "the box is not green";
    EXPECT_GT(box[1], 2 * box[2]) << "the box is not green";
}

// The script-only game is won by playing it and lost by leaving it: the window's clear colour,
// seen in a corner no instance covers, turns green for three catches and red for a miss.
TEST(Paddle, WonByPlayingLostByWaiting) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    const testsupport::ScratchFolder scratch("paddle");
    const std::string folder = scratch.path().string();
    std::ofstream(folder + "/win.txt") << PADDLE_WIN;
    const auto corner = [&](bool play) {
        const std::string png = folder + (play ? "/won.png" : "/lost.png");
        std::vector<std::string> arguments = {"--frames", "200", "--fixed-dt", "0.05", "--echo", "--screenshot", png};
        if (play) arguments.insert(arguments.end(), {"--replay", folder + "/win.txt"});
        arguments.push_back("paddle.tvs");
        const auto got = testsupport::runProgram(QEN_HOST_PATH, arguments, "", EXAMPLES_DIR, RUN_LIMIT);
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.err.find("@err"), std::string::npos) << got.err;
        const testsupport::Picture picture = testsupport::readPng(png);
        EXPECT_TRUE(picture.read);
        return picture.read ? picture.at(2, picture.height - 3) : std::array<unsigned char, 3>{};
    };
    const auto won = corner(true);
    EXPECT_GT(won[1], 2 * won[0]) << "not won: the corner is not green";
    const auto lost = corner(false);
    EXPECT_GT(lost[0], 2 * lost[1]) << "not lost: the corner is not red";
}

// An example added to the folder is run here and shown in the folder's README.
TEST(ExampleList, EveryScriptIsRunAndListed) {
    std::set<std::string> run = {"network_listen", "network_talk"};
    for (const Example& e : EXAMPLES) run.insert(e.name);
    const std::string readme = read(EXAMPLES_SOURCE "/README.md");
    for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_SOURCE)) {
        if (entry.path().extension() != ".tvs") continue;
        const std::string name = entry.path().stem().string();
        EXPECT_TRUE(run.count(name)) << name << ".tvs is not run by this test";
        EXPECT_NE(readme.find("(" + name + ".tvs)"), std::string::npos) << name << ".tvs is not linked from README.md";
        EXPECT_NE(readme.find("pictures/" + name + ".png"), std::string::npos) << name << " has no picture in README.md";
        EXPECT_TRUE(std::filesystem::exists(std::string(EXAMPLES_SOURCE) + "/pictures/" + name + ".png")) << name;
    }
}

} // namespace
