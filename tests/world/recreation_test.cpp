// A resolution change re-makes the GL context: in a running game, the lights and the fog
// are applied again in the new context and no shader or material counts as bound any more.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>

#include "src/render/material.h"
#include "src/render/shader.h"
#include "src/world/ilight.h"
#include "window/window_fixture.h"

namespace {

using Four = std::array<float, 4>;

using RecreationTest = windowtest::WindowTest;

Four lightValue(GLenum what) {
    Four v{-1, -1, -1, -1};
    glGetLightfv(GL_LIGHT0, what, v.data());
    return v;
}

TEST_F(RecreationTest, TheNewContextGetsTheLightsAgainAndNothingCountsAsBound) {
    start("qen(window) = {(resolutions, {(0, {(width, 800), (height, 600)}), (1, {(width, 640), (height, 480)})})};"
          "qen(lighting) = {(enabled, true), (ambient, {(r, 0.5), (a, 1.0)})};"
          "qen(materials) = {(m, {})};"
          "qen(atmosphere) = {(enabled, true), (start, 2.0), (distance, 30.0), (density, 0.25),"
          " (colour, {(r, 0.25), (g, 0.5), (b, 0.75), (a, 1.0)})};");
    script("qen(scenes)(cur)(instances)(lights) = {(sun, {(enabled, true), (quadratic, 0.5),"
           " (diffuse, {(r, 1.0), (g, 0.5), (a, 1.0)})})};");
    ASSERT_EQ(qen::Instance::get<qen::ILight>(tulve::OID("sun"))->slot(), 0);
    qen::Resource::get<qen::Material>(tulve::OID("m"))->bind();
    ASSERT_NE(qen::Material::s_current, nullptr);

    script("qen(window)(width) = 640; qen(window)(height) = 480;");
    int width = 0, height = 0;
    SDL_GetWindowSize(sdlWindow(), &width, &height);
    ASSERT_EQ(width, 640) << qen::cout.str();
    ASSERT_EQ(height, 480);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    Four ambient{};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient.data());
    EXPECT_EQ(ambient, (Four{0.5f, 0, 0, 1}));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_EQ(lightValue(GL_DIFFUSE), (Four{1, 0.5f, 0, 1}));
    EXPECT_EQ(lightValue(GL_QUADRATIC_ATTENUATION)[0], 0.5f);
    EXPECT_EQ(qen::Material::s_current, nullptr);
    EXPECT_EQ(qen::Shader::s_current, nullptr);

    EXPECT_TRUE(glIsEnabled(GL_FOG));
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, GL_LINEAR);
    Four fog{};
    glGetFloatv(GL_FOG_COLOR, fog.data());
    EXPECT_EQ(fog, (Four{0.25f, 0.5f, 0.75f, 1}));
    float start = 0, end = 0, density = 0;
    glGetFloatv(GL_FOG_START, &start);
    glGetFloatv(GL_FOG_END, &end);
    glGetFloatv(GL_FOG_DENSITY, &density);
    EXPECT_EQ(start, 2.0f);
    EXPECT_EQ(end, 30.0f);
    EXPECT_EQ(density, 0.25f);
}

} // namespace
