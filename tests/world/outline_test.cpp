// The scene's debug outlines, drawn into a real GL context and read back as pixels.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/gl_context.h"
#include "world_fixture.h"

using qen::Scene;
using worldtest::Probe;

namespace {

const int SIZE = 100; // pixels; the view spans -10 to 10 on x and y, so 5 pixels a unit

// The smallest rectangle of pixels holding every red one, in world units.
struct Extent {
    int count = 0;
    float left = 0, right = 0, bottom = 0, top = 0;
};

class OutlineTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        m_gl = std::make_unique<testsupport::GLContext>(SIZE, SIZE);
        ASSERT_TRUE(m_gl->ok()) << "no GL context: " << m_gl->error();
        Scene::regInstance<Probe>();
        glViewport(0, 0, SIZE, SIZE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-10, 10, -10, 10, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(0, 0, 1);
    }

    void TearDown() override {
        WorldTest::TearDown();
        m_gl.reset();
    }

    // Loads a scene listing one probe with these attributes and draws it.
    void drawOne(const std::string& attributes, bool debug = true) {
        loadCurrent("shown", std::string("current(debug) = ") + (debug ? "true" : "false") +
                                 ";\ncurrent(instances) = {(probes, {(p, {" + attributes + "})})};");
        Scene::current()->draw();
        glFinish();
    }

    static Extent red() {
        std::vector<unsigned char> pixels(SIZE * SIZE * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        Extent e;
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                const unsigned char* p = &pixels[(y * SIZE + x) * 4];
                if (p[0] < 200 || p[1] > 50 || p[2] > 50) continue;
                const float wx = x / 5.0f - 10, wy = y / 5.0f - 10;
                if (e.count++ == 0) e.left = e.right = wx, e.bottom = e.top = wy;
                e.left = std::min(e.left, wx);
                e.right = std::max(e.right, wx);
                e.bottom = std::min(e.bottom, wy);
                e.top = std::max(e.top, wy);
            }
        }
        return e;
    }

    static bool redAt(float wx, float wy) {
        unsigned char p[4];
        glReadPixels(static_cast<int>((wx + 10) * 5), static_cast<int>((wy + 10) * 5), 1, 1, GL_RGBA,
                     GL_UNSIGNED_BYTE, p);
        return p[0] >= 200 && p[1] <= 50 && p[2] <= 50;
    }

    static void expectWhite() {
        float colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_FLOAT_EQ(colour[0], 1);
        EXPECT_FLOAT_EQ(colour[1], 1);
        EXPECT_FLOAT_EQ(colour[2], 1);
    }

private:
    std::unique_ptr<testsupport::GLContext> m_gl;
};

const float PIXEL = 0.2f;

} // namespace

TEST_F(OutlineTest, SphereIsSixteenRedCirclesAroundTheCentre) {
    // Centre (2, 1, 0): the position plus the sphere's offset.
    drawOne("(x, 1), (y, 1), (cx, 1), (radius, 5), (solid, true)");
    EXPECT_EQ(Probe::s_draws, 1);
    const Extent e = red();
    ASSERT_GT(e.count, 0);
    EXPECT_NEAR(e.left, -3, 2 * PIXEL);
    EXPECT_NEAR(e.right, 7, 2 * PIXEL);
    EXPECT_NEAR(e.bottom, -4, 2 * PIXEL);
    EXPECT_NEAR(e.top, 6, 2 * PIXEL);
    // Every circle passes through the top and bottom of the sphere; the first through its side.
    EXPECT_TRUE(redAt(2, 5.9f) || redAt(2, 5.7f));
    EXPECT_TRUE(redAt(6.9f, 1) || redAt(6.7f, 1));
    // Circles turned about y: the one turned 88 degrees is nearly a line through the centre.
    EXPECT_TRUE(redAt(2, 1) || redAt(2.2f, 1) || redAt(1.8f, 1));
    EXPECT_FALSE(redAt(6, 5));
    expectWhite();
}

TEST_F(OutlineTest, BoxIsOutlinedAtThePositionUnturned) {
    drawOne("(x, 2), (y, -1), (mode, 1), (half, 3), (solid, true), (roll, 0.7)");
    const Extent e = red();
    ASSERT_GT(e.count, 0);
    EXPECT_NEAR(e.left, -1, 2 * PIXEL);
    EXPECT_NEAR(e.right, 5, 2 * PIXEL);
    EXPECT_NEAR(e.bottom, -4, 2 * PIXEL);
    EXPECT_NEAR(e.top, 2, 2 * PIXEL);
    EXPECT_FALSE(redAt(2, -1)); // inside, seen along z, there are only the edges
    EXPECT_TRUE(redAt(2, 2) || redAt(2, 1.8f));
    expectWhite();
}

TEST_F(OutlineTest, NothingIsOutlinedUnlessDebugSolidAndAKnownMode) {
    const char* cases[] = {
        "(radius, 5)",                         // not solid
        "(radius, 5), (solid, false)",
        "(radius, 5), (solid, true), (mode, 2)", // no volume
    };
    for (const char* attributes : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        drawOne(attributes);
        EXPECT_EQ(red().count, 0) << attributes;
    }
    glClear(GL_COLOR_BUFFER_BIT);
    drawOne("(radius, 5), (solid, true)", false);
    EXPECT_EQ(red().count, 0);
    EXPECT_EQ(Probe::s_draws, 4); // the instances themselves were drawn every time
}

TEST_F(OutlineTest, LightingIsOffWhileOutliningAndRestoredAfter) {
    for (const bool lit : {true, false}) {
        glClear(GL_COLOR_BUFFER_BIT);
        if (lit) glEnable(GL_LIGHTING);
        if (!lit) glDisable(GL_LIGHTING);
        drawOne("(radius, 5), (solid, true)");
        // Lit lines would take the material's grey, not red.
        EXPECT_GT(red().count, 0) << lit;
        EXPECT_EQ(glIsEnabled(GL_LIGHTING) == GL_TRUE, lit);
        glClear(GL_COLOR_BUFFER_BIT);
        if (lit) glEnable(GL_LIGHTING);
        drawOne("(mode, 1), (half, 2), (solid, true)");
        EXPECT_GT(red().count, 0) << lit;
        EXPECT_EQ(glIsEnabled(GL_LIGHTING) == GL_TRUE, lit);
    }
    glDisable(GL_LIGHTING);
}
