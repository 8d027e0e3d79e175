// The engine host, run as a user runs it: scripts, a fixed clock and scripted input.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/picture.h"
#include "support/run_program.h"

namespace {

// An empty working directory for one run of the host.
class HostRun : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qen_host_XXXXXX";
        m_folder = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    void write(const std::string& name, const std::string& text) {
        const auto path = std::filesystem::path(m_folder) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    testsupport::Outcome qen(const std::vector<std::string>& arguments) {
        return testsupport::runProgram(QEN_HOST_PATH, arguments, "", m_folder);
    }
    // The hook lines of a --trace run, without the time and rate.
    static std::vector<std::string> hooks(const std::string& trace) {
        std::vector<std::string> result;
        std::istringstream lines(trace);
        for (std::string line; std::getline(lines, line);) {
            const size_t time = line.find(" time ");
            const size_t hook = line.rfind(": ");
            if (time != std::string::npos && hook != std::string::npos) {
                result.push_back(line.substr(0, time) + line.substr(hook));
            }
        }
        return result;
    }

    std::string m_folder;
};

using testsupport::Picture;
using testsupport::readPng;

// A macro that lists the engine root once the game is running. By then the console has
// standard output, so the listing reaches the message stream, which --echo shows.
const char* const LIST_WHEN_RUNNING =
    "%define show { %list qen; } qen(core)(macros)(show)(trigger) = qen(running);";

TEST_F(HostRun, ServerRunInitialisesOnlyItsSubsystemsAndUpdatesEachFrame) {
    const auto got =
        qen({"--server", "--frames", "3", "--fixed-dt", "0.02", "--trace", "--echo", "-e", LIST_WHEN_RUNNING});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_NE(got.err.find("  keyboard = "), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("  console = "), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("  server = true"), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("  serverfps = 60"), std::string::npos) << got.err;
    EXPECT_EQ(got.err.find("  mouse = "), std::string::npos) << got.err;
    EXPECT_EQ(got.out, "");
    const std::vector<std::string> expected = {
        "qen: frame 0: initialise", "qen: frame 1: update", "qen: frame 2: update",
        "qen: frame 3: update",     "qen: frame 3: finalise",
    };
    EXPECT_EQ(hooks(got.err), expected);
    EXPECT_NE(got.err.find("qen: frame 3 time 0.06 fps 50: update"), std::string::npos) << got.err;
}

TEST_F(HostRun, AServerWaitsForItsNextFrameInsteadOfSpinning) {
    // 30 frames at 20 a second take a second and a half and next to no processor time.
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = std::chrono::steady_clock::now();
    const auto paced = qen({"--server", "--frames", "30", "-e", "qen(serverfps) = 20;"});
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    getrusage(RUSAGE_CHILDREN, &after);
    ASSERT_EQ(paced.status, 0) << paced.err;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                       seconds(before.ru_stime);
    EXPECT_GE(wall.count(), 1.4);
    EXPECT_LT(cpu, 0.5) << "of " << wall.count() << " s";
    // A fixed clock is not held back: a hundred frames at one a second would pass the runner's limit.
    const auto fixed = qen({"--server", "--frames", "100", "--fixed-dt", "0.02", "-e", "qen(serverfps) = 1;"});
    EXPECT_EQ(fixed.status, 0) << fixed.err;
}

TEST_F(HostRun, NormalRunInitialisesTheDevices) {
    const auto got = qen({"--frames", "1", "--echo", "-e", LIST_WHEN_RUNNING});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_NE(got.err.find("  mouse = "), std::string::npos) << got.err;
    EXPECT_EQ(got.err.find("  server = "), std::string::npos) << got.err;
}

TEST_F(HostRun, PausedSkipsUpdatesWhileFramesGoOn) {
    const auto got = qen({"--frames", "4", "--trace", "-e", "qen(paused) = true;"});
    ASSERT_EQ(got.status, 0) << got.err;
    // The one camera still draws every frame.
    const std::vector<std::string> expected = {"qen: frame 0: initialise", "qen: frame 1: draw", "qen: frame 2: draw",
                                               "qen: frame 3: draw",       "qen: frame 4: draw", "qen: frame 4: finalise"};
    EXPECT_EQ(hooks(got.err), expected);
}

TEST_F(HostRun, ReplayedQuitEndsTheLoopAfterItsFrame) {
    write("input.txt", "# scripted\n2 quit\n");
    const auto got = qen({"--frames", "10", "--replay", "input.txt", "--trace"});
    ASSERT_EQ(got.status, 0) << got.err;
    // The quitting frame is still drawn.
    const std::vector<std::string> expected = {"qen: frame 0: initialise", "qen: frame 1: update",
                                               "qen: frame 1: draw",       "qen: frame 2: update",
                                               "qen: frame 2: draw",       "qen: frame 2: finalise"};
    EXPECT_EQ(hooks(got.err), expected);
}

TEST_F(HostRun, ReplayedInputReachesTheDatabaseByFrame) {
    // Keys by name in any case and by raw code (the space bar), buttons by name. A digit is
    // the key that carries it, not a raw code.
    write("input.txt",
          "1 key A down\n"
          "2 key #32 down\n"
          "2 key Left down\n"
          "2 key 5 down\n"
          "3 key a up\n"
          "3 button middle down\n");
    write("config/load.tvs",
          "%define show { %listr qen(keyboard)(keys); %listr qen(mouse)(buttons); }\n"
          "qen(core)(macros)(show)(trigger) = qen(mouse)(buttons)(middle);\n");
    const auto got = qen({"--frames", "3", "--echo", "--replay", "input.txt"});
    ASSERT_EQ(got.status, 0) << got.err;
    // Each key under its script key and under its name.
    for (const char* line : {"  left = true\n", "  ' ' = true\n", "  space = true\n", "  '5' = true\n", "  5 = true\n",
                             "  'a' = false\n", "  a = false\n", "  middle = true\n"}) {
        EXPECT_NE(got.err.find(line), std::string::npos) << line << got.err;
    }
}

// Typing at the console: the grave accent opens it, each entered line is echoed and run, and
// what the statement prints reaches the message stream, not standard output.
TEST_F(HostRun, ReplayedKeysTypeStatementsAtTheConsole) {
    std::string replay = "1 key ` down\n1 key ` up\n";
    int frame = 2;
    const auto key = [&](const std::string& name, bool shifted) {
        const std::string at = std::to_string(frame++) + " key ";
        if (shifted) replay += at + "shift down\n";
        replay += at + name + " down\n" + at + name + " up\n";
        if (shifted) replay += at + "shift up\n";
    };
    for (const char* name : {"q", "e", "n"}) key(name, false);
    key("9", true);
    for (const char* name : {"a", "n", "s", "w", "e", "r"}) key(name, false);
    key("0", true);
    for (const char* name : {"equals", "4", "2", "semicolon", "Return"}) key(name, false);
    key("5", true);
    for (const char* name : {"q", "u", "e", "r", "y", "space", "q", "e", "n"}) key(name, false);
    key("9", true);
    for (const char* name : {"a", "n", "s", "w", "e", "r"}) key(name, false);
    key("0", true);
    for (const char* name : {";", "return"}) key(name, false);
    write("input.txt", replay);
    const auto got = qen({"--frames", std::to_string(frame + 1), "--echo", "--replay", "input.txt"});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_NE(got.err.find("qen(answer)=42;\n"), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("%query qen(answer);\n = 42\n"), std::string::npos) << got.err;
    EXPECT_EQ(got.out, "");
}

TEST_F(HostRun, FixedClockRunsAreTheSameEveryTime) {
    write("input.txt", "2 key a down\n3 key a up\n");
    const std::vector<std::string> arguments = {"--frames", "5", "--fixed-dt", "0.01", "--replay", "input.txt",
                                                "--trace"};
    const auto first = qen(arguments), second = qen(arguments);
    EXPECT_EQ(first.err, second.err);
    EXPECT_EQ(first.out, second.out);
}

// The start-up script is read from the working directory, and nothing is written there: a file
// of the user's own named log.txt keeps what it holds.
TEST_F(HostRun, StartupScriptLivesInTheWorkingDirectoryWhichIsNeverWritten) {
    write("log.txt", "the user's own notes");
    write("config/load.tvs", "%query qen(greeting);\nqen(greeting) = 5;\n%query qen(greeting);\n");
    const auto got = qen({"--frames", "1", "-e", "%query qen(greeting);"});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, " = null\n = 5\n = 5\n");
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder)) {
        entries.push_back(std::filesystem::relative(entry.path(), m_folder).string());
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"config", "config/load.tvs", "log.txt"}));
    std::ifstream in(m_folder + "/log.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own notes");
}

// --log FILE gets the message stream, emptied at each start; a log that cannot be written stops
// the run before it starts.
TEST_F(HostRun, TheLogGoesWhereTheUserSays) {
    const auto count = [](const std::string& text, const std::string& line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    };
    for (int run = 0; run < 2; ++run) {
        const auto got = qen({"--frames", "1", "--log", "run.log"});
        ASSERT_EQ(got.status, 0) << got.err;
    }
    std::ifstream in(m_folder + "/run.log");
    const std::string logged(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(count(logged, "@dev Creating camera 0\n"), 1u) << logged;
    EXPECT_EQ(count(logged, "@dev Clearing Octree\n"), 1u) << logged;

    const auto missing = qen({"--frames", "1", "--log", "no/such/folder/run.log"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "qen: cannot write the log no/such/folder/run.log: No such file or directory\n");
    const auto folder = qen({"--frames", "1", "--log", "."});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "qen: cannot write the log .: Is a directory\n");
}

// A script on the command line fills the current scene at its top level, lights and all, and
// the scene is drawn from the first frame: a red box, lit from the front, in the middle.
TEST_F(HostRun, AScriptsSceneIsDrawnFromTheFirstFrame) {
    write("scene.tvs",
          "qen(materials) = {(red, {(diffuse, {(r, 1), (g, 0), (b, 0), (a, 1)}),"
          " (ambient, {(r, 0), (g, 0), (b, 0), (a, 1)})})};\n"
          "qen(lighting) = {(enabled, true)};\n"
          "qen(scenes)(cur)(instances)(lights) = {(sun, {(enabled, true), (directional, true), (z, 1),"
          " (diffuse, {(r, 1), (g, 1), (b, 1), (a, 1)})})};\n"
          "qen(scenes)(cur)(instances)(primitives) = {(box, {(x, 0), (y, 0), (z, -5), (material, qen(materials)(red))})};\n");
    const auto got = qen({"--frames", "1", "--fixed-dt", "0.02", "--trace", "--screenshot", "out.png", "scene.tvs"});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_NE(got.err.find("qen: frame 1 time 0.02 fps 50 instances 2: draw\n"), std::string::npos) << got.err;
    const Picture picture = readPng(m_folder + "/out.png");
    ASSERT_TRUE(picture.read);
    const unsigned char* middle = &picture.rgb[((picture.height / 2) * picture.width + picture.width / 2) * 3];
    EXPECT_GT(middle[0], 200) << "the box, lit";
    EXPECT_LT(middle[1], 30);
    const unsigned char* corner = &picture.rgb[0];
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "the clear colour round it";
}

// Whatever the engine does while it runs, the Null object holds nothing: a listing of it, between
// two markers, is empty.
TEST_F(HostRun, NullStaysEmptyInARunningEngine) {
    write("input.txt", "3 button middle down\n");
    write("scene.tvs",
          "qen(scenes)(cur)(instances)(primitives) = {(box, {(z, -5)})};\n"
          "qen(textures) = {(t, {(width, 2), (height, 2), (defaultcolour, {(g, 1), (a, 1)})})};\n"
          "qen(sprites) = {(s, {(texture, qen(textures)(t))})};\n"
          "qen(scenes)(cur)(instances)(sprites) = {(s, {(sprite, qen(sprites)(s)), (z, -4)})};\n"
          "qen(fonts) = {(default, {(name, \"courier\"), (size, 16)})};\n"
          "qen(scenes)(cur)(instances)(objects) = {(hello, {(text, \"hello\"), (font, qen(fonts)(default)),"
          " (x, 10), (y, 10)})};\n"
          "%define show { %query 11111; %list qen(nothing); %query 22222; }\n"
          "qen(core)(macros)(show)(trigger) = qen(mouse)(buttons)(middle);\n");
    const auto got = qen({"--frames", "4", "--fixed-dt", "0.02", "--echo", "--replay", "input.txt", "scene.tvs"});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_NE(got.err.find(" = 11111\n = 22222\n"), std::string::npos) << got.err;
}

// A replay presses keys by name; a script may name each key the same way, or by its own script
// key: a trigger on either fires.
TEST_F(HostRun, AScriptNamesAKeyAsTheReplayDoesOrByItsScriptKey) {
    const struct {
        const char* pressed; // in the replay
        const char* named;   // in the trigger
    } keys[] = {
        {"space", "space"}, {"Space", "' '"}, {"a", "a"},        {"A", "'a'"},      {"f1", "f1"},
        {"F1", "F1"},       {"5", "5"},       {"5", "'5'"},      {"semicolon", "semicolon"},
        {";", "';'"},       {"backspace", "backspace"},          {"backspace", "bkspace"},
        {"pageup", "pageup"}, {"pageup", "pgup"}, {"left", "left"},
    };
    std::string replay, script = "qen(seen) = {};\n";
    int frame = 1, n = 0;
    for (const auto& k : keys) {
        replay += std::to_string(frame) + " key " + k.pressed + " down\n";
        replay += std::to_string(frame + 1) + " key " + k.pressed + " up\n";
        frame += 2;
        const std::string macro = "k" + std::to_string(n++);
        script += "%define " + macro + " { qen(seen)(" + macro + ") = true; }\n";
        script += "qen(core)(macros)(" + macro + ")(trigger) = qen(keyboard)(keys)(" + k.named + ");\n";
    }
    replay += std::to_string(frame) + " button middle down\n";
    script += "%define show { %listr qen(seen); } qen(core)(macros)(show)(trigger) = qen(mouse)(buttons)(middle);\n";
    write("input.txt", replay);
    write("keys.tvs", script);
    const auto got = qen({"--frames", std::to_string(frame), "--echo", "--replay", "input.txt", "keys.tvs"});
    ASSERT_EQ(got.status, 0) << got.err;
    for (int i = 0; i < n; ++i) {
        EXPECT_NE(got.err.find("  k" + std::to_string(i) + " = true\n"), std::string::npos)
            << "a trigger on " << keys[i].named << " when " << keys[i].pressed << " is pressed\n" << got.err;
    }
}

// A mistake in a script given to the host is named by its file and line on standard error;
// an error ends the run before its first frame with status 1, a warning lets it go on.
TEST_F(HostRun, ScriptMistakesAreReportedWithTheirFileAndLine) {
    write("bad.tvs", "\nworld(a) = (1;\n");
    write("dir/keep", "");
    write("late.tvs", "x = 1;\n%define bad {\ny = 1;\n) }\nqen(core)(macros)(bad)(trigger) = qen(running);\n");
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } cases[] = {
        {{"bad.tvs"}, 1, "bad.tvs: line 2: error: Missing semicolon at end of statement\n"},
        {{"none.tvs"}, 1, "Cannot read none.tvs: No such file or directory\n"},
        {{"dir"}, 1, "Cannot read dir: Is a directory\n"},
        {{"-e", "world(a)(b)(c) = 5;"}, 0, "-e: line 1: warning: cannot set world(a)(b)(c): world(a) is null\n"},
        {{"-e", "\nx(y) = x(y) + (1);"}, 1,
         "-e: line 2: error: the definition of x(y) keeps re-triggering itself; stopped after 10000 re-evaluations\n"},
        {{"-e", "long = \"" + std::string(600, 'a') + "\";"}, 0,
         "-e: line 1: warning: Text longer than 499 characters cut to \"aaaaaaaaaaaaaaaaaaaa...\"\n"},
        // A macro's lines are those of the file it was written in, whenever it runs.
        {{"late.tvs"}, 0, "late.tvs: line 4: error: Invalid statement or macro\n"},
        // Every script runs, so every mistake shows.
        {{"bad.tvs", "-e", "ok = 1;", "none.tvs"}, 1,
         "bad.tvs: line 2: error: Missing semicolon at end of statement\nCannot read none.tvs: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        std::vector<std::string> arguments = {"--server", "--frames", "2", "--fixed-dt", "0.01"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto got = qen(arguments);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.err, c.err);
    }
}

// A file a resource names is read when the resource is first used, frames after its script ran:
// the report still names the line that named it, and says why. The sound libraries, failing to
// open a device ALSA does not have, add nothing to standard error.
TEST_F(HostRun, ResourcesThatCannotBeLoadedAreReportedAtTheLineThatNamedThem) {
    write("textures/empty.tga", "");
    write("sounds/folder.wav/keep", "");
    write("plain.frag", "void main() { gl_FragColor = vec4(1.0); }\n");
    write("alsoft.conf", "[alsa]\ndevice = nosuchdevice\n");
    write("scene.tvs",
          "qen(textures) = {(gone, {(filename, \"textures/nosuch.tga\")})};\n"
          "qen(textures)(late) = {};\n"
          "qen(textures)(late)(filename) = \"textures/empty.tga\";\n"
          "qen(shaders) = {(glow, {(vert, \"glow.vert\"), (frag, \"plain.frag\")})};\n"
          "qen(materials) = {(a, {(texture, qen(textures)(gone))}), (b, {(texture, qen(textures)(late))}),"
          " (c, {(shader, qen(shaders)(glow))}), (d, {(texture, {(filename, \"inline.tga\")})})};\n"
          "qen(models) = {(gear, {(filename, \"models/nosuch.ms3d\")})};\n"
          "qen(sounds) = {(bang, {(filename, \"sounds/folder.wav\")})};\n"
          "qen(scenes)(cur)(instances)(primitives) = {(a, {(z, -5), (material, qen(materials)(a))}),"
          " (b, {(x, 1), (z, -5), (material, qen(materials)(b))}),"
          " (c, {(x, -1), (z, -5), (material, qen(materials)(c))}),"
          " (d, {(y, 1), (z, -5), (material, qen(materials)(d))})};\n"
          "qen(scenes)(cur)(instances)(sounds) = {(s, {(sound, qen(sounds)(bang)), (playing, true)})};\n"
          "qen(scenes)(cur)(instances)(models) = {(g, {(model, qen(models)(gear)), (z, -8)})};\n");
    const std::vector<std::string> noAlsaDevice = {"ALSOFT_DRIVERS=alsa", "ALSOFT_CONF=alsoft.conf"};
    const auto got = testsupport::runProgram(QEN_HOST_PATH, {"--frames", "3", "--fixed-dt", "0.02", "scene.tvs"}, "",
                                             m_folder, std::chrono::seconds(20), noAlsaDevice);
    EXPECT_EQ(got.status, 0) << "the run goes on without them";
    const std::string expected[] = {
        "scene.tvs: line 6: error: Could not load models/nosuch.ms3d: there is no such file\n",
        "scene.tvs: line 7: error: Failed to load sound 'sounds/folder.wav': it is a folder\n",
        "scene.tvs: line 1: error: Failed to load texture 'textures/nosuch.tga': there is no such file\n",
        "scene.tvs: line 3: error: Failed to load texture 'textures/empty.tga': the file is empty\n",
        "scene.tvs: line 4: error: Failed to load shader 'glow.vert': there is no such file\n",
        "scene.tvs: line 5: error: Failed to load texture 'inline.tga': there is no such file\n",
    };
    for (const std::string& line : expected) {
        const size_t at = got.err.find(line);
        EXPECT_NE(at, std::string::npos) << line << got.err;
        EXPECT_EQ(got.err.find(line, at + 1), std::string::npos) << "once: " << line << got.err;
    }
    std::string rest = got.err;
    for (const std::string& line : expected) {
        const size_t at = rest.find(line);
        if (at != std::string::npos) rest.erase(at, line.size());
    }
    EXPECT_EQ(rest, "") << "nothing else on standard error";
}

// With --echo the message stream reaches standard error already: each report shows once.
TEST_F(HostRun, EchoedReportsShowOnce) {
    const auto got = qen({"--server", "--frames", "1", "--echo", "-e", "world(a)(b) = 5;"});
    EXPECT_EQ(got.status, 0);
    const std::string report = "-e: line 1: cannot set world(a)(b): world(a) is null";
    const size_t at = got.err.find(report);
    ASSERT_NE(at, std::string::npos) << got.err;
    EXPECT_EQ(got.err.find(report, at + 1), std::string::npos) << got.err;
}

TEST_F(HostRun, ScreenshotHoldsTheLastFrame) {
    const struct {
        std::vector<std::string> arguments;
        unsigned width, height;
        unsigned char rgb[3];
    } cases[] = {
        {{"--frames", "2", "--fixed-dt", "0.02", "--screenshot", "out.png", "-e",
          "qen(window) = {(clearcolour, {(r, 1), (g, 0), (b, 0)})};"},
         800, 600, {255, 0, 0}},
        {{"--frames", "1", "--screenshot", "out.png", "-e",
          "qen(window) = {(width, 320), (height, 200), (clearcolour, {(b, 1)})};"},
         320, 200, {0, 0, 255}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(m_folder + "/out.png");
        const auto got = qen(c.arguments);
        ASSERT_EQ(got.status, 0) << got.err;
        const Picture picture = readPng(m_folder + "/out.png");
        ASSERT_TRUE(picture.read);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        size_t matching = 0;
        for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
            matching += picture.rgb[i] == c.rgb[0] && picture.rgb[i + 1] == c.rgb[1] && picture.rgb[i + 2] == c.rgb[2];
        }
        EXPECT_EQ(matching, size_t{c.width} * c.height);
    }
}

// A camera on the top half of the window, turned to look at the corner between the sky box's
// front (red) and right (blue) faces. The corner is farther than the fog's end and so takes
// the fog colour (green); the parts of the faces near the view's edges are nearer than its
// start and keep their own colour. Lighting is on, with a light in the scene, yet the sky box
// shows its textures unlit. The bottom half, which no camera covers, has the window's clear
// colour, which follows the fog colour.
TEST_F(HostRun, ASceneIsSeenThroughItsCameraAgainstTheSkyBoxInTheFog) {
    const auto solid = [](const char* r, const char* g, const char* b) {
        return std::string("{(width, 2), (height, 2), (compress, false), (defaultcolour, {(r, ") + r + "), (g, " + g +
               "), (b, " + b + "), (a, 1.0)})}";
    };
    write("scene.tvs",
          "qen(textures) = {(red, " + solid("1.0", "0.0", "0.0") + "), (blue, " + solid("0.0", "0.0", "1.0") +
              "), (white, " + solid("1.0", "1.0", "1.0") + ")};\n"
              "qen(skyboxes) = {(default, {(front, qen(textures)(red)), (right, qen(textures)(blue)),"
              " (back, qen(textures)(white)), (left, qen(textures)(white)), (top, qen(textures)(white)),"
              " (bottom, qen(textures)(white))})};\n"
              "qen(skybox) = {(enabled, true)};\n"
              "qen(atmosphere) = {(enabled, true), (start, 5.5), (distance, 6.5), (colour, {(g, 1.0), (a, 1.0)})};\n"
              "qen(lighting) = {(enabled, true)};\n"
              "qen(cameras) = {(number, 1), (0, {(yaw, 0.7853982), (fov, 90), (near, 1), (far, 64),"
              " (left, 0), (top, 0), (right, 1), (bottom, 0.5)})};\n"
              "%define light { qen(scenes)(cur)(instances)(lights) = {(sun, {(enabled, true), (y, 10),"
              " (diffuse, {(r, 1.0), (g, 1.0), (b, 1.0), (a, 1.0)})})}; }\n"
              "qen(core)(macros)(light)(trigger) = qen(running);\n");
    const auto got = qen({"--frames", "2", "--fixed-dt", "0.02", "--echo", "--screenshot", "out.png", "scene.tvs"});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_NE(got.err.find("@dev Scene: lights section added\n"), std::string::npos) << got.err;
    const Picture picture = readPng(m_folder + "/out.png");
    ASSERT_TRUE(picture.read);
    ASSERT_EQ(picture.width, 800u);
    ASSERT_EQ(picture.height, 600u);
    const auto at = [&](unsigned x, unsigned y) {
        const unsigned char* p = &picture.rgb[(y * picture.width + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0};
    EXPECT_EQ(at(5, 150), red) << "the front face, near: no fog";
    EXPECT_EQ(at(794, 150), blue) << "the right face, near: no fog";
    EXPECT_EQ(at(400, 150), green) << "the corner, beyond the fog's end";
    EXPECT_EQ(at(400, 450), green) << "below the camera's viewport: the clear colour";
    EXPECT_EQ(at(5, 599), green);
}

// A material's colours are followed live even when it is the only one drawn: replaced whole at
// frame 3, then one channel at frame 5, as a script would while the game runs.
TEST_F(HostRun, AMaterialsColourChangeShowsInTheNextFrame) {
    write("scene.tvs",
          "qen(window) = {(width, 200), (height, 200)};\n"
          "qen(materials) = {(m, {(diffuse, {(r, 1.0), (g, 0.0), (b, 0.0), (a, 1.0)})})};\n"
          "qen(scenes)(cur)(instances)(primitives) = {(box, {(material, qen(materials)(m)), (z, -3)})};\n"
          "%define green { qen(materials)(m)(diffuse) = {(r, 0.0), (g, 1.0), (b, 0.0), (a, 1.0)}; }\n"
          "qen(core)(macros)(green)(trigger) = 2(less)(qen(frame));\n"
          "%define blue { qen(materials)(m)(diffuse)(b) = 1.0; }\n"
          "qen(core)(macros)(blue)(trigger) = 4(less)(qen(frame));\n");
    const struct {
        const char* frames;
        std::vector<int> colour;
    } cases[] = {{"2", {255, 0, 0}}, {"4", {0, 255, 0}}, {"6", {0, 255, 255}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("frames ") + c.frames);
        const auto got = qen({"--frames", c.frames, "--fixed-dt", "0.02", "--screenshot", "out.png", "scene.tvs"});
        ASSERT_EQ(got.status, 0) << got.err;
        const Picture picture = readPng(m_folder + "/out.png");
        ASSERT_TRUE(picture.read);
        const auto p = picture.at(100, 100);
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), c.colour);
    }
}

TEST_F(HostRun, ScreenshotNeedsAWindow) {
    const auto got = qen({"--server", "--frames", "1", "--screenshot", "out.png"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "qen: no window to take a screenshot of\n");
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/out.png"));
}

TEST_F(HostRun, WithoutADisplayTheGameRunsAndSaysSoOnce) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run the tests through tools/with-display.sh";
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    // A scene that would draw a mipmapped texture: nothing is drawn, and nothing breaks.
    const auto got = qen({"--frames", "3", "--echo", "--trace", "-e",
                          "qen(textures) = {(t, {(width, 2), (height, 2), (mipmap, true)})};"
                          "qen(materials) = {(m, {(texture, qen(textures)(t))})};"
                          "qen(scenes)(cur)(instances)(primitives) = {(box, {(material, qen(materials)(m)), (z, -3)})};"});
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_EQ(got.status, 0) << got.err;
    const std::string error = "@err Error: Unable to open the display: ";
    const size_t at = got.err.find(error);
    EXPECT_NE(at, std::string::npos) << got.err;
    EXPECT_EQ(got.err.find(error, at + 1), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("qen: frame 3 time"), std::string::npos) << got.err;
}

TEST_F(HostRun, HelpAndVersion) {
    const auto help = qen({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--fixed-dt S"), std::string::npos);
    EXPECT_NE(help.out.find("--screenshot FILE"), std::string::npos);
    EXPECT_NE(help.out.find("--keys"), std::string::npos);
    const auto keys = qen({"--keys"});
    EXPECT_EQ(keys.status, 0);
    for (const char* row : {"\n  space         32   ' '\n", "\n  a             65   'a'\n", "\n  backspace     8    bkspace\n",
                            "\n  f1            112  F1\n", "\n  kp1           97   'a'\n"}) {
        EXPECT_NE(keys.out.find(row), std::string::npos) << row << keys.out;
    }
    EXPECT_NE(help.out.find("--log FILE"), std::string::npos);
    const auto version = qen({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("qen ", 0), 0u) << version.out;
}

TEST_F(HostRun, BadUsageIsRefusedWithStatusTwo) {
    write("badframe.txt", "0 quit\n");
    write("badkey.txt", "1 key nosuchkey down\n");
    write("badstate.txt", "\n1 button left sideways\n");
    write("badkind.txt", "1 wiggle\n");
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "qen: unknown option --bogus\n"},
        {{"-x"}, "qen: unknown option -x\n"},
        {{"-everything", "x = 1;"}, "qen: unknown option -everything\n"},
        {{"-e"}, "qen: option -e needs script text\n"},
        {{"--frames"}, "qen: option --frames needs a value\n"},
        {{"--frames", "0"}, "qen: option --frames needs a whole number of at least 1, not 0\n"},
        {{"--frames", "2.5"}, "qen: option --frames needs a whole number of at least 1, not 2.5\n"},
        {{"--frames", "1e400"}, "qen: option --frames needs a whole number of at least 1, not 1e400\n"},
        {{"--fixed-dt", "fast"}, "qen: option --fixed-dt needs a number of seconds above 0, not fast\n"},
        {{"--fixed-dt", "0"}, "qen: option --fixed-dt needs a number of seconds above 0, not 0\n"},
        {{"--fixed-dt", "-0.02"}, "qen: option --fixed-dt needs a number of seconds above 0, not -0.02\n"},
        {{"--fixed-dt", "inf"}, "qen: option --fixed-dt needs a number of seconds above 0, not inf\n"},
        {{"--fixed-dt", "1e400"}, "qen: option --fixed-dt needs a number of seconds above 0, not 1e400\n"},
        {{"--fixed-dt", "nan"}, "qen: option --fixed-dt needs a number of seconds above 0, not nan\n"},
        {{"--replay", "missing.txt"}, "qen: cannot open replay file missing.txt\n"},
        {{"--replay", "."}, "qen: cannot open replay file .: it is a directory\n"},
        {{"--replay", "badframe.txt"}, "qen: badframe.txt:1: a line starts with a frame number of at least 1, not \"0\"\n"},
        {{"--replay", "badkey.txt"}, "qen: badkey.txt:1: unknown key \"nosuchkey\" (--keys lists the names)\n"},
        {{"--replay", "badstate.txt"}, "qen: badstate.txt:2: expected down or up after the button, not \"sideways\"\n"},
        {{"--replay", "badkind.txt"}, "qen: badkind.txt:1: expected key, button or quit, not \"wiggle\"\n"},
    };
    for (const auto& c : cases) {
        const auto got = qen(c.arguments);
        EXPECT_EQ(got.status, 2) << c.message;
        EXPECT_EQ(got.err, std::string(c.message) + "Try 'qen --help'.\n");
        EXPECT_EQ(got.out, "");
    }
}

} // namespace
