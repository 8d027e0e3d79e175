// Fonts and text on a real GL context whose drawable is as large as the window the engine
// reads from QEN.window, so that what a test reads back is what the engine aimed at.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "objectdb/tulve.h"
#include "src/engine/subsystems.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/render/font.h"
#include "src/world/instance.h"
#include "src/world/registry.h"
#include "src/world/resource.h"
#include "src/world/scene.h"
#include "support/database_fixture.h"
#include "support/gl_context.h"

namespace rendertest {

// The lit pixels of the frame and the rectangle around them, in window pixels from the bottom left.
struct Ink {
    int count = 0;
    int left = 1 << 30, right = -1, bottom = 1 << 30, top = -1;
    int width() const { return count ? right - left + 1 : 0; }
    int height() const { return count ? top - bottom + 1 : 0; }
};

class TextTest : public testsupport::DatabaseTest {
protected:
    static constexpr int WIDTH = 160, HEIGHT = 80;

    void SetUp() override {
        DatabaseTest::SetUp();
        m_gl = std::make_unique<testsupport::GLContext>(WIDTH, HEIGHT);
        ASSERT_TRUE(m_gl->ok()) << "no GL context: " << m_gl->error();
        qen::createIndices();
        qen::Resource::initialise();
        qen::Subsystems::initialiseScenes();
        qen::Instance::initialise();
        run("qen(window) = {(width, 160), (height, 80)};");
        clear();
    }
    void TearDown() override {
        qen::Registry<qen::Scene>::destroyAll(qen::Scene::s_map);
        qen::Instance::finalise();
        qen::Resource::finalise();
        qen::cout.str("");
        m_gl.reset();
        DatabaseTest::TearDown();
    }

    // QEN.fonts.<name> made by script with the given attributes, as its engine object.
    qen::Font* font(const std::string& name, const std::string& attributes) {
        qen::DB::child(tulve::QEN, qen::ix::fonts);
        EXPECT_EQ(run(("qen(fonts)(" + name + ") = {" + attributes + "};").c_str()), 0) << parser.errorMessage();
        return qen::Resource::get<qen::Font>(tulve::OID(name.c_str()));
    }

    static void clear() {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Draws text with a font's lists in white at window pixel (x, y).
    static void write(const qen::Font& f, const char* text, float x, float y) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, WIDTH, 0, HEIGHT, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(1, 1, 1, 1);
        glRasterPos2f(x, y);
        f.draw(text);
    }
    static std::vector<unsigned char> pixels() {
        std::vector<unsigned char> rgba(WIDTH * HEIGHT * 4);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // Where any of red, green or blue is lit.
    static Ink ink() {
        const std::vector<unsigned char> rgba = pixels();
        Ink found;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                const unsigned char* p = &rgba[(y * WIDTH + x) * 4];
                if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
                ++found.count;
                found.left = std::min(found.left, x);
                found.right = std::max(found.right, x);
                found.bottom = std::min(found.bottom, y);
                found.top = std::max(found.top, y);
            }
        }
        return found;
    }
    static std::array<float, 4> floats(GLenum what) {
        std::array<float, 4> v{};
        glGetFloatv(what, v.data());
        return v;
    }
    static float rasterX() { return floats(GL_CURRENT_RASTER_POSITION)[0]; }
    // How far the raster position moves over the text.
    static float advance(const qen::Font& f, const char* text) {
        write(f, text, 0, 0);
        return rasterX();
    }

private:
    std::unique_ptr<testsupport::GLContext> m_gl;
};

} // namespace rendertest
