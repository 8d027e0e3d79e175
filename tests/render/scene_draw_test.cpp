// Sprites, primitives and the pointer drawn by a real game: its window, its camera and its
// current scene, with the frames read back from the window.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objectdb/parser.h"
#include "objectdb/tulve.h"
#include "src/engine/game.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/render/iprimitive.h"
#include "src/render/isprite.h"
#include "src/window/window.h"
#include "src/render/camera.h"
#include "src/world/scene.h"

using tulve::OID;

namespace {

using Pixel = std::array<unsigned char, 3>;
const Pixel CLEAR{0, 0, 0}, RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255};

// A game that updates and draws its current scene; a test looks at each frame from the hooks.
class SceneGame : public qen::Game {
public:
    using Game::Game;
    std::function<void()> onUpdate, onDraw;

protected:
    void initialise() override {}
    void finalise() override {}
    void update() override {
        if (onUpdate) onUpdate();
        qen::Scene::current()->update();
    }
    void draw() override {
        qen::Scene::current()->draw();
        if (onDraw) onDraw();
    }
};

class SceneDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need a display";
        qen::Game::fixedFrameTime(0.02);
    }
    void TearDown() override {
        m_game.reset();
        qen::Game::fixedFrameTime(-1);
        qen::cout.str("");
    }

    // A game whose command line runs the script: lighting off, a black window. The scene
    // statements run once the game is running, when the current scene exists.
    void start(const std::string& script, const std::string& scene = "") {
        m_words = {"game", "-e",
                   "qen(lighting) = {(enabled, false)}; qen(window) = {(clearcolour, {(a, 1)})};" + script +
                       "%define populate { " + scene + " } qen(core)(macros)(populate)(trigger) = qen(running);"};
        m_argv.clear();
        for (std::string& w : m_words) m_argv.push_back(w.data());
        m_game = std::make_unique<SceneGame>(nullptr, static_cast<int>(m_argv.size()), m_argv.data());
    }
    void runFrames(int frames) {
        const auto update = m_game->onUpdate;
        m_game->onUpdate = [this, frames, update] {
            if (update) update();
            if (qen::Game::frame() >= static_cast<unsigned>(frames)) m_game->quit();
        };
        m_game->run();
    }

    // The window's pixel at (x, y) from its bottom left, as the last frame left it.
    static Pixel pixel(int x, int y) {
        Pixel p{};
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    // The window pixel that a point of the world lands on under the matrices in use.
    static std::array<int, 2> projected(double x, double y, double z) {
        std::array<double, 16> model{}, projection{};
        std::array<int, 4> viewport{};
        glGetDoublev(GL_MODELVIEW_MATRIX, model.data());
        glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        double wx = 0, wy = 0, wz = 0;
        gluProject(x, y, z, model.data(), projection.data(), viewport.data(), &wx, &wy, &wz);
        return {static_cast<int>(wx), static_cast<int>(wy)};
    }

    static std::string solidTexture(const char* colour) {
        return std::string("{(width, 2), (height, 2), (compress, false), (defaultcolour, {") + colour + ", (a, 1.0)})}";
    }

    std::unique_ptr<SceneGame> m_game;

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_argv;
};

// The camera looks along +x at a sprite standing in the x-y plane: edge-on unless the sprite
// faces the camera or is turned to.
TEST_F(SceneDrawTest, ABillboardFacesTheCameraAndOtherSpritesKeepTheirOwnRotation) {
    const struct {
        const char* billboard;
        float yaw;
        bool seen;
    } cases[] = {{"true", 0, true}, {"false", 0, false}, {"false", 1.5707963f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("billboard ") + c.billboard + " yaw " + std::to_string(c.yaw));
        start("qen(sprites) = {(green, {(texture, " + solidTexture("(g, 1.0)") + "), (billboard, " + c.billboard +
              ")})};",
              "qen(scenes)(cur)(instances)(sprites) = {(s, {(sprite, qen(sprites)(green)), (x, 10), (width, 4),"
              " (height, 4)})};");
        Pixel centre{};
        m_game->onUpdate = [&] {
            qen::Camera::camera()->lookat(qen::Vector3D(10, 0, 0));
            qen::Instance::get<qen::ISprite>(OID("s"))->angle(qen::Vector3D(0, c.yaw, 0));
        };
        m_game->onDraw = [&] {
            const auto at = projected(10, 0, 0);
            centre = pixel(at[0], at[1]);
        };
        runFrames(2);
        EXPECT_EQ(centre, c.seen ? GREEN : CLEAR);
        m_game.reset();
    }
}

// Three shapes side by side in front of the camera, each in a material of its own colour.
TEST_F(SceneDrawTest, PrimitivesStandInTheSceneAtTheirPositionsAndSizes) {
    start("qen(materials) = {(red, {(diffuse, {(r, 1), (a, 1)})}), (green, {(diffuse, {(g, 1), (a, 1)})}),"
          " (blue, {(diffuse, {(b, 1), (a, 1)})})};",
          "qen(scenes)(cur)(instances)(primitives) = {"
          " (box, {(x, -3), (z, -10), (width, 2.4), (height, 0.5), (material, qen(materials)(red))}),"
          " (ball, {(primitive, sphere), (z, -10), (sides, 16), (material, qen(materials)(green))}),"
          " (can, {(primitive, cylinder), (x, 3), (z, -10), (height, 2), (sides, 16),"
          "  (material, qen(materials)(blue))})};");
    std::vector<std::pair<Pixel, Pixel>> seen; // (expected, got)
    m_game->onDraw = [&] {
        seen.clear();
        const struct {
            double x, y;
            Pixel expected;
        } points[] = {
            {-3, 0, RED}, {-1.9, 0, RED}, {-3, 0.4, CLEAR}, {-1.7, 0, CLEAR},  // the box: 2.4 x 0.5
            {0, 0, GREEN}, {0, 0.45, GREEN}, {0, 0.6, CLEAR}, {0.6, 0, CLEAR}, // the ball: radius 0.5
            {3, 0, BLUE}, {3, 0.9, BLUE}, {3, 1.15, CLEAR}, {3.6, 0, CLEAR},   // the can: 1 across, 2 tall
        };
        for (const auto& p : points) {
            const auto at = projected(p.x, p.y, -10);
            seen.push_back({p.expected, pixel(at[0], at[1])});
        }
    };
    runFrames(2);
    ASSERT_EQ(seen.size(), 12u);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].second, seen[i].first) << "point " << i;
}

// The pointer is a 20 x 20 sprite centred where QEN.mouse.x and y say, drawn over every camera
// and only while the pointer is free.
TEST_F(SceneDrawTest, ThePointerIsDrawnWhereTheMouseSaysWhileItIsVisible) {
    for (const char* visible : {"true", "false"}) {
        SCOPED_TRACE(std::string("visible ") + visible);
        start(std::string("qen(sprites) = {(arrow, {(texture, ") + solidTexture("(b, 1.0)") +
              ")})}; qen(mouse) = {(cursor, qen(sprites)(arrow)), (visible, " + visible + ")};");
        // The frame's update comes after the mouse read the real pointer.
        m_game->onUpdate = [] {
            const OID mouse = tulve::QEN.Get(qen::ix::mouse);
            mouse.Set(qen::ix::x, OID(100));
            mouse.Set(qen::ix::y, OID(50));
        };
        runFrames(2);
        const int height = qen::GameWindow::height();
        EXPECT_EQ(pixel(100, height - 50), std::string(visible) == "true" ? BLUE : CLEAR);
        EXPECT_EQ(pixel(108, height - 42), std::string(visible) == "true" ? BLUE : CLEAR);
        EXPECT_EQ(pixel(112, height - 50), CLEAR);
        EXPECT_EQ(pixel(100, height - 62), CLEAR);
        m_game.reset();
    }
}

// Text in a camera's viewport is placed in that viewport's own pixels: with two cameras side by
// side, text at x = 300 shows 300 pixels from the left edge of each half.
TEST_F(SceneDrawTest, TextIsPlacedInEachCamerasOwnViewport) {
    start("qen(fonts) = {(default, {(name, \"courier\"), (size, 16)})};"
          "qen(cameras) = {(number, 2), (0, {(right, 0.5)}), (1, {(left, 0.5)})};",
          "qen(scenes)(cur)(instances)(objects) = {(t, {(x, 300), (y, 100), (text, \"H\"),"
          " (colour, {(r, 1), (g, 1), (b, 1), (a, 1)})})};");
    std::vector<unsigned char> rgb;
    int width = 0, height = 0;
    m_game->onDraw = [&] {
        width = qen::GameWindow::width();
        height = qen::GameWindow::height();
        rgb.assign(static_cast<size_t>(width) * height * 3, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    };
    runFrames(2);
    ASSERT_EQ(width, 800);
    // The leftmost lit column in each half, and the highest lit row anywhere.
    const auto lit = [&](int x, int y) { return rgb[(static_cast<size_t>(y) * width + x) * 3] > 128; };
    int left[2] = {-1, -1}, top = -1;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            if (!lit(x, y)) continue;
            int& first = left[x < width / 2 ? 0 : 1];
            if (first < 0) first = x;
            top = std::max(top, y);
        }
    }
    EXPECT_GE(left[0], 300);
    EXPECT_LE(left[0], 303);
    EXPECT_GE(left[1], 700);
    EXPECT_LE(left[1], 703);
    EXPECT_LE(top, height - 100) << "below its y, counted from the top";
    EXPECT_GE(top, height - 100 - 16);
}

} // namespace

// A primitive keeps its position, size, material and shape from its handlers: whatever
// changes them after it was first drawn, a script, a live definition or C++, the next frame
// shows the change, and a primitive taken out of the scene is no longer drawn.
TEST_F(SceneDrawTest, APrimitiveIsDrawnAsTheLastChangeLeftIt) {
    using Points = std::vector<std::pair<std::array<double, 2>, Pixel>>;
    const std::string box = "qen(scenes)(cur)(instances)(primitives)(box)";
    const auto none = [](qen::IPrimitive&) {};
    const struct {
        const char* name;
        std::string script;                      // run after the first frame
        std::function<void(qen::IPrimitive&)> cpp; // then this
        Points after;
    } cases[] = {
        {"moved by a script", box + "(x) = 3; " + box + "(y) = 1;", none, {{{3, 1}, RED}, {{0, 0}, CLEAR}}},
        {"moved by a live definition", "qen(game)(bx) = 3;", none, {{{3, 0}, RED}, {{0, 0}, CLEAR}}},
        {"moved from C++", "", [](qen::IPrimitive& p) { p.position(qen::Vector3D(-3, -1, -10)); },
         {{{-3, -1}, RED}, {{0, 0}, CLEAR}}},
        {"resized", box + "(width) = 5;", none, {{{2.2, 0}, RED}, {{0, 0.7}, CLEAR}}},
        {"given another material", box + "(material) = qen(materials)(green);", none, {{{0, 0}, GREEN}}},
        {"turned into a sphere", box + "(primitive) = sphere;", none, {{{0, 0}, RED}, {{0.45, 0.45}, CLEAR}}},
        {"taken out", "", [](qen::IPrimitive& p) { qen::Scene::current()->remove(&p); }, {{{0, 0}, CLEAR}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 1 x 1 box at (0, 0, -10) whose x follows qen(game)(bx), 0 until the change.
        start("qen(materials) = {(red, {(diffuse, {(r, 1), (a, 1)})}), (green, {(diffuse, {(g, 1), (a, 1)})})};"
              "qen(game) = {(bx, 0)};",
              "qen(scenes)(cur)(instances)(primitives) = {(box, {(z, -10), (sides, 24),"
              " (material, qen(materials)(red))})}; " + box + "(x) = qen(game)(bx);");
        std::vector<std::pair<Pixel, Pixel>> seen; // (expected, got)
        const auto look = [&](const Points& points) {
            seen.clear();
            for (const auto& [at, expected] : points) {
                const auto window = projected(at[0], at[1], -10);
                seen.push_back({expected, pixel(window[0], window[1])});
            }
        };
        m_game->onUpdate = [&] {
            if (qen::Game::frame() != 2) return;
            tulve::Parser parser;
            parser << c.script.c_str();
            c.cpp(*qen::Instance::get<qen::IPrimitive>(OID("box")));
        };
        m_game->onDraw = [&] {
            if (qen::Game::frame() == 1) {
                // Before the change the box stands in the middle, 1 across.
                look({{{0, 0}, RED}, {{0.4, 0.4}, RED}, {{0.6, 0}, CLEAR}});
                for (const auto& [expected, got] : seen) EXPECT_EQ(got, expected) << "before the change";
            }
            if (qen::Game::frame() == 3) look(c.after);
        };
        runFrames(3);
        ASSERT_EQ(seen.size(), c.after.size());
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].second, seen[i].first) << "point " << i;
        m_game.reset();
    }
}
