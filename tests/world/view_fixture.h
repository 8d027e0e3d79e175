// The world's registries with a real GL context and a window size in QEN.window, for the
// parts that set GL state (cameras, lights, fog, the sky box) and read it back.
#pragma once

#include <GL/gl.h>

#include <array>
#include <memory>

#include "support/gl_context.h"
#include "world_fixture.h"

namespace worldtest {

class ViewTest : public WorldTest {
protected:
    static constexpr int WIDTH = 800, HEIGHT = 600; // the window size the engine reads
    static constexpr int PIXELS = 64;               // the drawable the tests really have

    void SetUp() override {
        WorldTest::SetUp();
        m_gl = std::make_unique<testsupport::GLContext>(PIXELS, PIXELS);
        ASSERT_TRUE(m_gl->ok()) << "no GL context: " << m_gl->error();
        run("qen(window) = {(width, 800), (height, 600)};");
    }
    void TearDown() override {
        WorldTest::TearDown();
        m_gl.reset();
    }

    static std::array<float, 4> floats(GLenum what) {
        std::array<float, 4> v{};
        glGetFloatv(what, v.data());
        return v;
    }
    static std::array<float, 16> matrix(GLenum which) {
        std::array<float, 16> m{};
        glGetFloatv(which, m.data());
        return m;
    }
    static std::array<int, 4> viewport() {
        std::array<int, 4> v{};
        glGetIntegerv(GL_VIEWPORT, v.data());
        return v;
    }

private:
    std::unique_ptr<testsupport::GLContext> m_gl;
};

} // namespace worldtest
