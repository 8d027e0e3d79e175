// The engine host follows the files it loaded: a texture, a shader or a script changed on disk
// under a running qen shows in its next pictures, and a file that no longer loads leaves the
// old one in place with one line that says why.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/picture.h"
#include "support/run_program.h"

namespace {

using testsupport::Outcome;
using testsupport::Started;

// A box in front of the camera wearing material m, lit by nothing but full ambient light.
const char* const BOX =
    "qen(lighting) = {(enabled, false)};\n"
    "qen(scenes)(cur)(instances)(primitives) = {(box, {(z, -3), (material, qen(materials)(m))})};\n";

const char* const TEXTURED = "qen(textures) = {(t, {(filename, \"tex.tga\"), (compress, false)})};\n"
                             "qen(materials) = {(m, {(texture, qen(textures)(t)),"
                             " (diffuse, {(r, 1), (g, 1), (b, 1), (a, 1)})})};\n";

const char* const SHADED = "qen(shaders) = {(s, {(vert, \"s.vert\"), (frag, \"s.frag\")})};\n"
                           "qen(materials) = {(m, {(shader, qen(shaders)(s)),"
                           " (diffuse, {(r, 1), (g, 1), (b, 1), (a, 1)})})};\n";

const char* const VERTEX = "void main() { gl_Position = ftransform(); }\n";

std::string fragment(const char* colour) {
    return std::string("void main() { gl_FragColor = vec4(") + colour + ", 1.0); }\n";
}

// A 4 by 4 picture of one colour: an uncompressed 24-bit TGA file, its pixels blue, green, red.
std::string tga(unsigned char r, unsigned char g, unsigned char b) {
    std::string bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
    for (int i = 0; i < 16; ++i) bytes += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
    return bytes;
}

const std::vector<int> RED = {255, 0, 0}, BLUE = {0, 0, 255}, GREEN = {0, 255, 0};

class LiveReload : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qen_reload_XXXXXX";
        m_folder = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string path(const std::string& name) const { return m_folder + "/" + name; }
    // Written in place, as a program that truncates the file and writes it again.
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // Saved as many editors save: a new file renamed over the old one.
    void replace(const std::string& name, const std::string& bytes) const {
        write(name + ".new", bytes);
        std::filesystem::rename(path(name + ".new"), path(name));
    }

    Started start(const std::vector<std::string>& extra) const {
        std::vector<std::string> arguments = {"--fixed-dt", "0.02", "--echo", "--trace", "--screenshot", "out.png"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return testsupport::startProgram(QEN_HOST_PATH, arguments, m_folder);
    }
    // Waits for text, then for two more frames to be drawn after it.
    static bool awaitThenDraw(const Started& host, const std::string& text, Outcome& outcome) {
        if (!testsupport::awaitError(host, text, outcome)) return false;
        const size_t at = outcome.err.find(text);
        const size_t frame = outcome.err.rfind("qen: frame ", at);
        const long drawn = frame == std::string::npos ? 0 : std::atol(outcome.err.c_str() + frame + 11);
        return testsupport::awaitError(host, "qen: frame " + std::to_string(drawn + 2) + " ", outcome);
    }
    // Asks the host to stop; it writes its screenshot as it ends.
    static Outcome stop(const Started& host, Outcome outcome) {
        close(host.in);
        kill(host.pid, SIGTERM);
        return testsupport::finishProgram(host, outcome);
    }
    std::vector<int> middle() const {
        const testsupport::Picture picture = testsupport::readPng(path("out.png"));
        if (!picture.read) return {};
        const auto p = picture.at(picture.width / 2, picture.height / 2);
        return {p[0], p[1], p[2]};
    }
    static size_t count(const std::string& text, const std::string& line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    }

    std::string m_folder;
};

TEST_F(LiveReload, ATextureChangedOnDiskShowsInTheNextPictures) {
    write("tex.tga", tga(255, 0, 0));
    write("scene.tvs", std::string(TEXTURED) + BOX);
    const Outcome before = testsupport::runProgram(
        QEN_HOST_PATH, {"--frames", "2", "--fixed-dt", "0.02", "--screenshot", "out.png", "scene.tvs"}, "", m_folder);
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_EQ(middle(), RED);

    const Started host = start({"scene.tvs"});
    Outcome outcome;
    ASSERT_TRUE(testsupport::awaitError(host, "qen: frame 3 ", outcome)) << outcome.err;
    replace("tex.tga", tga(0, 0, 255));
    ASSERT_TRUE(awaitThenDraw(host, "Reloaded tex.tga\n", outcome)) << outcome.err;
    outcome = stop(host, outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(middle(), BLUE);
    EXPECT_EQ(count(outcome.err, "Reloaded tex.tga\n"), 1u) << "one save, one reload";
    EXPECT_EQ(count(outcome.err, "@err"), 0u) << outcome.err;
}

TEST_F(LiveReload, NoWatchKeepsWhatWasLoaded) {
    write("tex.tga", tga(255, 0, 0));
    write("scene.tvs", std::string(TEXTURED) + BOX);
    const Started host = start({"--no-watch", "scene.tvs"});
    Outcome outcome;
    ASSERT_TRUE(testsupport::awaitError(host, "qen: frame 3 ", outcome)) << outcome.err;
    replace("tex.tga", tga(0, 0, 255));
    // Far longer than a watched file takes to load again.
    usleep(500000);
    ASSERT_TRUE(awaitThenDraw(host, "qen: frame 4 ", outcome)) << outcome.err;
    outcome = stop(host, outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(middle(), RED);
    EXPECT_EQ(outcome.err.find("Reloaded"), std::string::npos) << outcome.err;
}

TEST_F(LiveReload, AShaderChangedOnDiskIsBuiltAgain) {
    write("s.vert", VERTEX);
    write("s.frag", fragment("1.0, 0.0, 0.0"));
    write("scene.tvs", std::string(SHADED) + BOX);
    const Started host = start({"scene.tvs"});
    Outcome outcome;
    ASSERT_TRUE(testsupport::awaitError(host, "qen: frame 3 ", outcome)) << outcome.err;
    write("s.frag", fragment("0.0, 1.0, 0.0"));
    ASSERT_TRUE(awaitThenDraw(host, "Reloaded s.frag\n", outcome)) << outcome.err;
    outcome = stop(host, outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(middle(), GREEN);
}

// A file that no longer loads: the old one stays in memory and is drawn, and one error line
// names the file and says why. Mended, the file loads again.
TEST_F(LiveReload, AFileThatNoLongerLoadsKeepsTheOldOneAndSaysWhyOnce) {
    const struct {
        const char* name;
        const char* file;
        std::string scene, good, broken, mended;
        const char* why;
        std::vector<int> mendedColour;
    } cases[] = {
        {"texture", "tex.tga", std::string(TEXTURED) + BOX, tga(255, 0, 0), "not a picture",
         tga(0, 255, 0), "tex.tga: it does not read as a picture; the old one stays", GREEN},
        {"shader", "s.frag", std::string(SHADED) + BOX, fragment("1.0, 0.0, 0.0"),
         "void main() { gl_FragColor = vec4(0.0, 1.0 }\n", fragment("0.0, 0.0, 1.0"),
         "s.frag: the fragment shader does not compile: ", BLUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("s.vert", VERTEX);
        write(c.file, c.good);
        write("scene.tvs", c.scene);
        Started host = start({"scene.tvs"});
        Outcome outcome;
        ASSERT_TRUE(testsupport::awaitError(host, "qen: frame 3 ", outcome)) << outcome.err;
        write(c.file, c.broken);
        ASSERT_TRUE(awaitThenDraw(host, std::string("@err Error: ") + c.why, outcome)) << outcome.err;
        outcome = stop(host, outcome);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(middle(), RED) << "the old one, still drawn";
        EXPECT_EQ(count(outcome.err, "@err"), 1u) << outcome.err;
        EXPECT_EQ(outcome.err.find("Reloaded"), std::string::npos) << outcome.err;

        write(c.file, c.good);
        host = start({"scene.tvs"});
        outcome = {};
        ASSERT_TRUE(testsupport::awaitError(host, "qen: frame 3 ", outcome)) << outcome.err;
        write(c.file, c.broken);
        ASSERT_TRUE(testsupport::awaitError(host, "@err", outcome)) << outcome.err;
        replace(c.file, c.mended);
        ASSERT_TRUE(awaitThenDraw(host, std::string("Reloaded ") + c.file + "\n", outcome)) << outcome.err;
        outcome = stop(host, outcome);
        EXPECT_EQ(middle(), c.mendedColour) << "mended";
    }
}

// A script file runs again when it changes: its assignments land again, and its errors are
// reported with its name and line as on any run, the values it set before staying.
TEST_F(LiveReload, AScriptChangedOnDiskRunsAgain) {
    const std::string wear = "qen(scenes)(cur)(instances)(primitives)(box)(material) = qen(materials)";
    write("colour.tvs", wear + "(red);\n");
    write("scene.tvs", "qen(materials) = {(red, {(diffuse, {(r, 1), (g, 0), (b, 0), (a, 1)})}),"
                       " (blue, {(diffuse, {(r, 0), (g, 0), (b, 1), (a, 1)})})};\n"
                       "qen(lighting) = {(enabled, false)};\n"
                       "qen(scenes)(cur)(instances)(primitives) = {(box, {(z, -3)})};\n");
    const Started host = start({"scene.tvs", "colour.tvs"});
    Outcome outcome;
    ASSERT_TRUE(testsupport::awaitError(host, "qen: frame 3 ", outcome)) << outcome.err;
    replace("colour.tvs", wear + "(blue);\n%query 12345;\n");
    ASSERT_TRUE(awaitThenDraw(host, "Reloaded colour.tvs\n", outcome)) << outcome.err;
    EXPECT_NE(outcome.err.find(" = 12345\nReloaded colour.tvs\n"), std::string::npos) << outcome.err;
    replace("colour.tvs", "qen(materials = ;\n");
    ASSERT_TRUE(awaitThenDraw(host, "colour.tvs: line ", outcome)) << outcome.err;
    outcome = stop(host, outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(count(outcome.err, "Reloaded colour.tvs\n"), 1u) << outcome.err;
    EXPECT_EQ(middle(), BLUE) << "as the second run set it";
}

} // namespace
