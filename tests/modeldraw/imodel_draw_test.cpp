// Model instances drawn by a real game and by the engine host: the mesh where the instance
// stands, mirrored when the model is flipped, and the skinned copy of an animated instance in
// place of the model's own mesh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/engine/game.h"
#include "src/core/log.h"
#include "src/world/scene.h"
#include "support/ms3d_writer.h"
#include "support/picture.h"
#include "support/run_program.h"

namespace {

using Pixel = std::array<unsigned char, 3>;
const Pixel CLEAR{0, 0, 0}, WHITE{255, 255, 255};

// A square from x 1 to 3 and y -1 to 1 facing +z (counter-clockwise), or facing -z, as a file
// of a left-handed format is wound. Every vertex hangs from the joint "hips", which rises by 4
// from frame 0 to frame 10 at 10 frames a second.
testsupport::Ms3dWriter square(bool clockwise) {
    testsupport::Ms3dWriter w;
    w.vertices = {{1, -1, 0, 0}, {3, -1, 0, 0}, {3, 1, 0, 0}, {1, 1, 0, 0}};
    testsupport::Ms3dTriangle a, b;
    a.vertices = clockwise ? std::array<uint16_t, 3>{0, 2, 1} : std::array<uint16_t, 3>{0, 1, 2};
    b.vertices = clockwise ? std::array<uint16_t, 3>{0, 3, 2} : std::array<uint16_t, 3>{0, 2, 3};
    w.triangles = {a, b};
    w.groups = {{{0, 1}, 0}};
    w.materials = {{"paint", {1, 1, 1, 1}, {1, 1, 1, 1}, {}, 0, ""}};
    w.fps = 10;
    w.frames = 10;
    w.joints = {{"hips", "", {}, {}, {{0, {}}, {1, {}}}, {{0, {}}, {1, {0, 4, 0}}}}};
    return w;
}

class ModelGame : public qen::Game {
public:
    using Game::Game;
    std::function<void()> onDraw;

protected:
    void initialise() override {}
    void finalise() override {}
    void update() override { qen::Scene::current()->update(); }
    void draw() override {
        qen::Scene::current()->draw();
        if (onDraw) onDraw();
    }
};

class ModelDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need a display";
        char pattern[] = "/tmp/qen_model_draw_XXXXXX";
        m_home = std::filesystem::current_path();
        m_dir = mkdtemp(pattern);
        std::filesystem::current_path(m_dir);
        qen::Game::fixedFrameTime(0.02);
    }
    void TearDown() override {
        m_game.reset();
        qen::Game::fixedFrameTime(-1);
        qen::cout.str("");
        std::filesystem::current_path(m_home);
        std::filesystem::remove_all(m_dir);
    }

    // Runs a game for two frames on a black window without lighting (or with the lighting and
    // lights given), with the model "m" of the file m.ms3d and the instance "hero" at depth in
    // front of the camera; reads back what the points of the world at that depth became.
    std::vector<Pixel> draw(const std::string& model, const std::string& hero, const std::vector<std::array<double, 2>>& points,
                            double depth = -10, const std::string& lighting = "{(enabled, false)}",
                            const std::string& lights = "") {
        m_words = {"game", "-e",
                   "qen(lighting) = " + lighting + "; qen(window) = {(clearcolour, {(a, 1)})};"
                   "qen(models) = {(m, {(filename, \"m.ms3d\")" + model + "})};"
                   "%define populate { qen(scenes)(cur)(instances)(models) = {(hero, {(model, qen(models)(m)), (z, " +
                       std::to_string(depth) + ")" + hero + "})}; " + lights +
                       " } qen(core)(macros)(populate)(trigger) = qen(running);"};
        m_argv.clear();
        for (std::string& w : m_words) m_argv.push_back(w.data());
        m_game = std::make_unique<ModelGame>(nullptr, static_cast<int>(m_argv.size()), m_argv.data());
        std::vector<Pixel> seen;
        m_game->onDraw = [&] {
            seen.clear();
            for (const auto& p : points) seen.push_back(pixelAt(p[0], p[1], depth));
            if (qen::Game::frame() >= 2) m_game->quit();
        };
        m_game->run();
        return seen;
    }

    // The window's pixel that a point of the world lands on under the matrices in use.
    static Pixel pixelAt(double x, double y, double z) {
        std::array<double, 16> model{}, projection{};
        std::array<int, 4> viewport{};
        glGetDoublev(GL_MODELVIEW_MATRIX, model.data());
        glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        double wx = 0, wy = 0, wz = 0;
        gluProject(x, y, z, model.data(), projection.data(), viewport.data(), &wx, &wy, &wz);
        Pixel p{};
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(static_cast<int>(wx), static_cast<int>(wy), 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p.data());
        return p;
    }

    std::filesystem::path m_home, m_dir;
    std::unique_ptr<ModelGame> m_game;

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_argv;
};

// Points: the square's middle, its mirror image in x, and where the risen square's middle is.
const std::vector<std::array<double, 2>> POINTS = {{2, 0}, {-2, 0}, {2, 4}, {2.9, 0.9}, {3.2, 0}};

TEST_F(ModelDrawTest, TheMeshShowsWhereTheInstanceStandsAtItsScale) {
    square(false).write("m.ms3d");
    const auto plain = draw("", "", POINTS);
    ASSERT_EQ(plain.size(), POINTS.size());
    EXPECT_EQ(plain[0], WHITE);
    EXPECT_EQ(plain[1], CLEAR);
    EXPECT_EQ(plain[2], CLEAR) << "an instance that is not animated shows the bind pose";
    EXPECT_EQ(plain[3], WHITE) << "the square's corner";
    EXPECT_EQ(plain[4], CLEAR) << "beyond its edge";
    m_game.reset();
    const auto wide = draw("", ", (sx, 1.5), (sy, 1), (sz, 1)", POINTS);
    EXPECT_EQ(wide[4], WHITE) << "half as wide again reaches past x 3";
}

// A light straight onto the square: the face is lit the same at a quarter, at its own size and
// four times larger, each framed alike. The GL would otherwise scale the normals with the model.
TEST_F(ModelDrawTest, AScaledInstanceIsLitAsAtItsOwnSize) {
    square(false).write("m.ms3d");
    const std::string lights = "qen(scenes)(cur)(instances)(lights) = {(sun, {(x, 0), (y, 0), (z, 1), (directional, true),"
                               " (enabled, true), (diffuse, {(r, 0.5), (g, 0.5), (b, 0.5), (a, 1)})})};";
    std::vector<Pixel> lit;
    for (const double scale : {0.25, 1.0, 4.0}) {
        SCOPED_TRACE(scale);
        const std::string size = std::to_string(scale);
        const auto seen = draw("", ", (sx, " + size + "), (sy, " + size + "), (sz, " + size + ")", {{2 * scale, 0}},
                               -10 * scale, "{(enabled, true)}", lights);
        ASSERT_EQ(seen.size(), 1u);
        lit.push_back(seen[0]);
        m_game.reset();
    }
    EXPECT_GT(lit[1][0], 100);
    EXPECT_LT(lit[1][0], 230) << "lit, not blown out";
    for (const Pixel& p : lit) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], lit[1][c], 2);
    }
}

TEST_F(ModelDrawTest, AFlippedModelIsDrawnMirroredInX) {
    square(true).write("m.ms3d");
    const auto seen = draw(", (flipped, true)", "", POINTS);
    ASSERT_EQ(seen.size(), POINTS.size());
    EXPECT_EQ(seen[0], CLEAR);
    EXPECT_EQ(seen[1], WHITE) << "mirrored, and facing the camera again";
}

TEST_F(ModelDrawTest, AnAnimatedInstanceShowsItsSkinnedCopy) {
    square(false).write("m.ms3d");
    const auto seen = draw(", (animations, {(up, {(start, 10), (end, 10)})})",
                           ", (animated, true), (fps, 10), (animation, up)", POINTS);
    ASSERT_EQ(seen.size(), POINTS.size());
    EXPECT_EQ(seen[2], WHITE) << "risen by 4 on frame 10";
    EXPECT_EQ(seen[0], CLEAR) << "not where the model's own mesh is";
}

// The engine host as a user runs it: an animated model in a scene script, in the screenshot.
TEST_F(ModelDrawTest, TheHostsScreenshotShowsAnAnimatedModel) {
    square(false).write("m.ms3d");
    std::ofstream("scene.tvs")
        << "qen(lighting) = {(enabled, false)};\n"
           "qen(models) = {(m, {(filename, \"m.ms3d\"), (animations, {(up, {(start, 10), (end, 10)})})})};\n"
           "%define populate {\n"
           "  qen(scenes)(cur)(instances)(models) = {(hero, {(model, qen(models)(m)), (z, -10), (animated, true),"
           " (fps, 10), (animation, up)})};\n"
           "}\n"
           "qen(core)(macros)(populate)(trigger) = qen(running);\n";
    const auto got = testsupport::runProgram(
        QEN_HOST_PATH, {"--frames", "2", "--fixed-dt", "0.02", "--screenshot", "out.png", "scene.tvs"}, "", m_dir);
    ASSERT_EQ(got.status, 0) << got.err;
    const testsupport::Picture picture = testsupport::readPng((m_dir / "out.png").string());
    ASSERT_TRUE(picture.read);
    // White only right of the middle and above it: the square risen from y -1..1 to 3..5.
    unsigned above = 0, below = 0, left = 0;
    for (unsigned y = 0; y < picture.height; ++y) {
        for (unsigned x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) != WHITE) continue;
            ++(y < picture.height / 2 ? above : below);
            if (x < picture.width / 2) ++left;
        }
    }
    EXPECT_GT(above, 100u);
    EXPECT_EQ(below, 0u);
    EXPECT_EQ(left, 0u);
}

} // namespace
