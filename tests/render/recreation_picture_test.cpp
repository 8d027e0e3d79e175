// The engine host run twice on one scene that holds every kind the engine keeps GL objects or GL
// state for: file and solid-colour textures on two units, a shader, materials, a light, fog, a
// clear colour of the script's own, particles, text, a sprite and the open console. The second
// run re-creates the window in the middle, at sizes that end where they began; its last frame
// must be the first run's, pixel for pixel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/picture.h"
#include "support/run_program.h"

namespace {

const char* const SCENE =
    "qen(window) = {(resolutions, {(0, {(width, 800), (height, 600)}), (1, {(width, 640), (height, 600)})})};\n"
    "qen(lighting) = {(enabled, true), (ambient, {(r, 0.3), (g, 0.3), (b, 0.3), (a, 1.0)})};\n"
    "qen(atmosphere) = {(enabled, true), (start, 4.0), (distance, 30.0),"
    " (colour, {(r, 0.5), (g, 0.5), (b, 0.5), (a, 1.0)})};\n"
    "qen(window)(clearcolour) = {(r, 0.0), (g, 0.25), (b, 0.5)};\n"
    "qen(textures) = {(file, {(filename, \"checker.tga\"), (compress, false)}),"
    " (solid, {(width, 2), (height, 2), (compress, false), (defaultcolour, {(r, 1.0), (g, 1.0), (b, 0.5), (a, 1.0)})})};\n"
    "qen(shaders) = {(shade, {(vert, \"shade.vert\"), (frag, \"shade.frag\"),"
    " (textures, {(colourmap, qen(textures)(file)), (tint, qen(textures)(solid))})})};\n"
    "qen(materials) = {(shaded, {(diffuse, {(r, 1), (g, 1), (b, 1), (a, 1)}), (shader, qen(shaders)(shade))}),"
    " (lit, {(diffuse, {(r, 0.9), (g, 0.4), (b, 0.4), (a, 1)}), (ambient, {(r, 0.3), (g, 0.3), (b, 0.3), (a, 1)}),"
    " (texture, qen(textures)(file))})};\n"
    "qen(sprites) = {(green, {(billboard, true), (texture, {(width, 2), (height, 2), (compress, false),"
    " (defaultcolour, {(g, 1.0), (a, 1.0)})})})};\n"
    "qen(particles)(default) = {(number, 1), (0, {(texture, qen(textures)(solid)), (life, 100), (startsize, 0.2),"
    " (endsize, 0.2), (velocity, {(y, 1.0)}), (velocityvar, {(x, 1.0)}),"
    " (startcolour, {(r, 1), (g, 1), (b, 1), (a, 1)}), (endcolour, {(r, 1), (g, 1), (b, 1), (a, 1)})})};\n"
    "qen(fonts) = {(default, {(name, \"courier\"), (size, 16)})};\n"
    "qen(console) = {(enabled, true), (lines, 0)};\n"
    "%define populate {\n"
    "  qen(scenes)(cur)(instances)(lights) = {(sun, {(enabled, true), (z, 5), (y, 3),"
    "   (diffuse, {(r, 1), (g, 1), (b, 1), (a, 1)})})};\n"
    "  qen(scenes)(cur)(instances)(primitives) = {(box, {(x, -2), (z, -8), (yaw, 0.5), (pitch, 0.3),"
    "   (material, qen(materials)(lit))}), (ball, {(primitive, sphere), (z, -7), (sides, 16),"
    "   (material, qen(materials)(shaded))}), (far, {(y, -1), (z, -25), (width, 8), (material, qen(materials)(lit))})};\n"
    "  qen(scenes)(cur)(instances)(sprites) = {(s, {(sprite, qen(sprites)(green)), (x, 2), (z, -9), (width, 1),"
    "   (height, 1), (world, true)})};\n"
    "  qen(scenes)(cur)(instances)(particles) = {(fountain, {(x, 3.5), (y, -1), (z, -10), (rate, 20), (enabled, true),"
    "   (world, true)})};\n"
    "  qen(scenes)(cur)(instances)(objects) = {(words, {(x, 20), (y, 60), (text, \"Round again\"),"
    "   (colour, {(r, 1), (g, 1), (b, 0), (a, 1)})})};\n"
    "}\n"
    "qen(core)(macros)(populate)(trigger) = qen(running);\n";

// Two sizes and back, two new contexts, when the middle button goes down in the third frame.
const char* const RECREATE =
    "%define recreate { qen(window)(width) = 640; qen(window)(width) = 800; }\n"
    "qen(core)(macros)(recreate)(trigger) = qen(mouse)(buttons)(middle);\n";

class RecreationPicture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qen_recreate_XXXXXX";
        m_folder = mkdtemp(pattern);
        std::ofstream(m_folder + "/shade.vert")
            << "varying vec2 uv;\nvoid main() { uv = gl_MultiTexCoord0.xy; gl_Position = ftransform(); }\n";
        std::ofstream(m_folder + "/shade.frag")
            << "uniform sampler2D colourmap;\nuniform sampler2D tint;\nvarying vec2 uv;\n"
               "void main() { gl_FragColor = texture2D(colourmap, uv) * texture2D(tint, uv); }\n";
        std::ofstream(m_folder + "/replay.txt") << "3 button middle down\n4 button middle up\n";
        // An 8 x 8 checker of red and blue, bottom row first.
        std::vector<char> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0};
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool red = (x + y) % 2 == 0;
                tga.insert(tga.end(), {red ? '\0' : '\xff', '\x40', red ? '\xff' : '\0'});
            }
        }
        std::ofstream(m_folder + "/checker.tga", std::ios::binary).write(tga.data(), static_cast<std::streamsize>(tga.size()));
    }
    // A failing run leaves its pictures to look at.
    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "pictures kept in " << m_folder << "\n";
        } else {
            std::filesystem::remove_all(m_folder);
        }
    }

    // Runs the host for 8 frames on the scene (and the re-creation when asked); the picture.
    testsupport::Picture run(bool recreate, std::string& log) {
        const std::string name = recreate ? "again" : "once";
        std::ofstream(m_folder + "/" + name + ".tvs") << SCENE << (recreate ? RECREATE : "");
        const auto got = testsupport::runProgram(QEN_HOST_PATH,
                                                 {"--frames", "8", "--fixed-dt", "0.02", "--replay", "replay.txt",
                                                  "--echo", "--screenshot", name + ".png", name + ".tvs"},
                                                 "", m_folder, std::chrono::seconds(60));
        log = got.err;
        EXPECT_EQ(got.status, 0) << got.err;
        return testsupport::readPng(m_folder + "/" + name + ".png");
    }

    std::string m_folder;
};

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(RecreationPicture, AFrameAfterRecreatingTheWindowIsTheSameAsWithout) {
    std::string onceLog, againLog;
    const testsupport::Picture once = run(false, onceLog);
    const testsupport::Picture again = run(true, againLog);
    ASSERT_TRUE(once.read);
    ASSERT_TRUE(again.read);
    EXPECT_EQ(count(onceLog, "Loading texture 'checker.tga'"), 1u) << onceLog;
    // A new context gets the texture from what the old one held: the file is read once.
    EXPECT_EQ(count(againLog, "Loading texture 'checker.tga'"), 1u) << againLog;
    EXPECT_EQ(count(againLog, "@err"), 0u) << againLog;
    EXPECT_EQ(count(againLog, "Invalid resolution"), 0u) << againLog;
    ASSERT_EQ(again.width, 800u);
    ASSERT_EQ(again.height, 600u);
    ASSERT_EQ(once.width, again.width);
    ASSERT_EQ(once.height, again.height);
    // The scene drew: the clear colour and several colours of its own.
    std::map<std::array<unsigned char, 3>, int> colours;
    for (unsigned y = 0; y < once.height; y += 2) {
        for (unsigned x = 0; x < once.width; x += 2) ++colours[once.at(x, y)];
    }
    EXPECT_GT(colours.size(), 20u);
    size_t differing = 0;
    unsigned firstX = 0, firstY = 0;
    for (unsigned y = 0; y < once.height; ++y) {
        for (unsigned x = 0; x < once.width; ++x) {
            if (once.at(x, y) == again.at(x, y)) continue;
            if (differing++ == 0) firstX = x, firstY = y;
        }
    }
    EXPECT_EQ(differing, 0u) << "first at " << firstX << ", " << firstY;
}

} // namespace
