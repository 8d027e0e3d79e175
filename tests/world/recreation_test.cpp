// A resolution change re-makes the GL context: in a running game, the lights, the fog and the
// textures come back in the new context and no shader or material counts as bound any more;
// a refused size leaves everything at the window's real size.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/model/mesh.h"
#include "src/model/model.h"
#include "src/render/font.h"
#include "src/render/material.h"
#include "src/render/shader.h"
#include "src/render/texture.h"
#include "src/window/window.h"
#include "src/render/camera.h"
#include "src/world/ilight.h"
#include "support/ms3d_writer.h"
#include "support/scratch_folder.h"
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

const char* const TWO_SIZES =
    "qen(window) = {(resolutions, {(0, {(width, 800), (height, 600)}), (1, {(width, 640), (height, 480)})})};";

GLint integer(GLenum what) {
    GLint value = -1;
    glGetIntegerv(what, &value);
    return value;
}

// The new context starts on unit 0 with nothing bound: the first bind on unit 1 after it lands
// on unit 1. A solid-colour texture keeps the size a script gave it and is made again.
TEST_F(RecreationTest, TexturesBindOnTheirOwnUnitsAndSolidColoursComeBack) {
    start(std::string(TWO_SIZES) +
          "qen(textures) = {(solid, {(width, 4), (height, 2), (compress, false), (defaultcolour, {(g, 1.0), (a, 1.0)})}),"
          " (other, {(width, 2), (height, 2), (compress, false), (defaultcolour, {(r, 1.0), (a, 1.0)})})};");
    ASSERT_GE(qen::Texture::s_maxtex, 2);
    qen::Resource::get<qen::Texture>(tulve::OID("other"))->bind(1);
    ASSERT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);

    script("qen(window)(width) = 640; qen(window)(height) = 480;");
    ASSERT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0) << "a new context";
    qen::Texture* solid = qen::Resource::get<qen::Texture>(tulve::OID("solid"));
    const tulve::OID object = tulve::QEN.Get(qen::ix::textures).Get(tulve::OID("solid"));
    EXPECT_EQ(object.Get(qen::ix::width), tulve::OID(4));
    EXPECT_EQ(object.Get(qen::ix::height), tulve::OID(2));
    qen::cout.str("");
    solid->bind(1);
    EXPECT_EQ(qen::cout.str().find("Failed"), std::string::npos) << qen::cout.str();
    ASSERT_TRUE(solid->loaded());
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(solid->id()));
    EXPECT_EQ(solid->width(), 4);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0) << "unit 0 was left alone";
    glActiveTexture(GL_TEXTURE1);
}

// The fog colour is sent again, but a clear colour the script set after it stays.
TEST_F(RecreationTest, TheClearColourAScriptSetStays) {
    start(std::string(TWO_SIZES) + "qen(atmosphere) = {(colour, {(r, 0.25), (a, 1.0)})};");
    script("qen(window)(clearcolour) = {(r, 0.0), (g, 0.0), (b, 1.0)};");
    script("qen(window)(width) = 640; qen(window)(height) = 480;");
    Four clear{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
    EXPECT_EQ(clear, (Four{0, 0, 1, 0.5f}));
    Four fog{};
    glGetFloatv(GL_FOG_COLOR, fog.data());
    EXPECT_EQ(fog, (Four{0.25f, 0, 0, 1}));
}

// A refused size leaves the window as it was, and by the next frame the attributes say so
// again: the viewport and the cameras' projections and pixel sizes follow the real window.
TEST_F(RecreationTest, ARefusedSizeGivesTheAttributesTheWindowsRealSize) {
    start(TWO_SIZES);
    // The console drains the stream every frame: its echo keeps what was written.
    std::ostringstream written;
    qen::cout.buffer().echo(&written);
    std::array<int, 4> viewport{};
    runFrames({[] { script("qen(window)(width) = 1000;"); },
               [&] {
                   qen::GameWindow::resetViewport();
                   glGetIntegerv(GL_VIEWPORT, viewport.data());
               }});
    qen::cout.buffer().echo(nullptr);
    EXPECT_NE(written.str().find("@war Invalid resolution 1000x600"), std::string::npos);
    EXPECT_EQ(window().Get(qen::ix::width), tulve::OID(800));
    EXPECT_EQ(window().Get(qen::ix::height), tulve::OID(600));
    EXPECT_EQ(viewport, (std::array<int, 4>{0, 0, 800, 600}));
    EXPECT_EQ(qen::Camera::camera()->pixelWidth(), 800);
    // On the way to an allowed size, a refused one in the same frame is only a step.
    script("qen(window)(width) = 640; qen(window)(height) = 480;");
    int width = 0, height = 0;
    SDL_GetWindowSize(sdlWindow(), &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(window().Get(qen::ix::width), tulve::OID(640));
}

// The pixels of a texture as GL holds them, level 0, as RGBA.
std::vector<unsigned char> texels(const qen::Texture& t) {
    std::vector<unsigned char> rgba(static_cast<size_t>(t.width()) * t.height() * 4);
    glBindTexture(GL_TEXTURE_2D, t.id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// A re-creation keeps what was loaded and makes only the GL objects again: with the model,
// texture and shader files gone from the disk, the model keeps its one mesh, the textures come
// back pixel for pixel (compressed or not, mipmapped or not), the shader builds again from its
// text and the font draws.
TEST_F(RecreationTest, NothingIsReadFromFilesAgain) {
    testsupport::ScratchFolder scratch("recreation");
    testsupport::Ms3dWriter square;
    square.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
    square.triangles = {{}};
    square.triangles[0].vertices = {0, 1, 2};
    square.groups = {{{0}, 0}};
    square.materials = {{"paint", {1, 1, 1, 1}, {1, 1, 1, 1}, {}, 0, "paint.tga"}};
    square.write("m.ms3d");
    // 4 x 4, every texel a colour of its own.
    std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
    for (int i = 0; i < 16; ++i) tga += {static_cast<char>(i * 16), static_cast<char>(255 - i * 8), static_cast<char>(i * 5)};
    std::ofstream("paint.tga", std::ios::binary) << tga;
    std::ofstream("mip.tga", std::ios::binary) << tga;
    std::ofstream("small.tga", std::ios::binary) << tga;
    std::ofstream("shade.vert") << "void main() { gl_Position = ftransform(); }\n";
    std::ofstream("shade.frag") << "uniform float level;\nvoid main() { gl_FragColor = vec4(level); }\n";
    start(std::string(TWO_SIZES) +
          "qen(models) = {(m, {(filename, \"m.ms3d\")})};"
          "qen(textures) = {(mip, {(filename, \"mip.tga\"), (mipmap, true), (compress, false)}),"
          " (small, {(filename, \"small.tga\"), (compress, true)})};"
          "qen(shaders) = {(shade, {(vert, \"shade.vert\"), (frag, \"shade.frag\")})};"
          "qen(fonts) = {(default, {(name, \"courier\"), (size, 16)})};");
    qen::Model* model = qen::Resource::get<qen::Model>(tulve::OID("m"));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->meshes(), 1);
    qen::Material* paint = qen::Resource::convert<qen::Material>(model->mesh(0)->getID().Get(qen::ix::material));
    ASSERT_NE(paint, nullptr);
    paint->bind();
    qen::Texture* textures[] = {paint->texture(), qen::Resource::get<qen::Texture>(tulve::OID("mip")),
                                qen::Resource::get<qen::Texture>(tulve::OID("small"))};
    std::vector<unsigned char> before[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(textures[i], nullptr);
        textures[i]->bind(0);
        ASSERT_TRUE(textures[i]->loaded()) << qen::cout.str();
        before[i] = texels(*textures[i]);
    }
    qen::Shader* shader = qen::Resource::get<qen::Shader>(tulve::OID("shade"));
    shader->bind();
    ASSERT_TRUE(shader->valid()) << qen::cout.str();
    qen::Font* font = qen::Resource::get<qen::Font>(qen::ix::default_);
    ASSERT_NE(font->getBase(), -1);
    for (const char* name : {"m.ms3d", "paint.tga", "mip.tga", "small.tga", "shade.vert", "shade.frag"}) {
        std::filesystem::remove(name);
    }
    qen::cout.str("");

    script("qen(window)(width) = 640; qen(window)(height) = 480;");
    EXPECT_EQ(qen::Resource::get<qen::Model>(tulve::OID("m")), model);
    const tulve::OID meshes = tulve::QEN.Get(qen::ix::models).Get(tulve::OID("m")).Get(qen::ix::meshes);
    EXPECT_NE(meshes.Get(tulve::OID(0)), tulve::Null);
    EXPECT_EQ(meshes.Get(tulve::OID(1)), tulve::Null) << "no mesh added";
    paint->bind();
    for (int i = 0; i < 3; ++i) {
        textures[i]->bind(0);
        ASSERT_TRUE(textures[i]->loaded());
        EXPECT_EQ(texels(*textures[i]), before[i]) << i;
    }
    GLint minifying = 0;
    glBindTexture(GL_TEXTURE_2D, textures[1]->id());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minifying);
    EXPECT_EQ(minifying, GL_LINEAR_MIPMAP_LINEAR);
    GLint levelTwo = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &levelTwo);
    EXPECT_EQ(levelTwo, 1) << "the mipmaps came back too";
    shader->bind();
    EXPECT_TRUE(shader->valid());
    EXPECT_EQ(qen::Shader::s_current, shader);
    EXPECT_GE(shader->addVariable("level"), 0);
    EXPECT_TRUE(glIsList(static_cast<GLuint>(font->getBase())));
    const std::string log = qen::cout.str();
    EXPECT_EQ(log.find("Loading"), std::string::npos) << log;
    EXPECT_EQ(log.find("@err"), std::string::npos) << log;
}

} // namespace
