// Particles drawn into a 64 x 64 window: where a screen particle lands, its colour and size on
// the way from start to end, a world particle under the view, the GL state a draw leaves, and
// the engine host showing a scene's particle source until its particles die.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "particles_fixture.h"
#include "support/picture.h"
#include "support/run_program.h"

using qen::IParticleSrc;
using rendertest::RGBA;

namespace {

const RGBA BLACK{0, 0, 0, 255};
const RGBA WHITE{255, 255, 255, 255};

class ParticleDrawTest : public rendertest::ParticleTest {
protected:
    // One particle born at time 1 from a screen source at (x, y), the clock left at its birth.
    IParticleSrc* bornAt(int x, int y, const std::string& definition) {
        system("(life, 100), " + definition);
        setClock(0, 0);
        IParticleSrc* s = source("(rate, 1), (enabled, true), (x, " + std::to_string(x) + "), (y, " +
                                 std::to_string(y) + ")");
        setClock(1, 0);
        s->update();
        return s;
    }
    static void drawAt(IParticleSrc* s, double age) {
        setClock(1 + age, 0);
        clear();
        s->draw();
    }
    static bool near(const RGBA& got, const RGBA& want) {
        const auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
        return close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b);
    }
};

// Screen pixels count y down from the top: (10, 20) is row 64 - 20 = 44 from the bottom.
TEST_F(ParticleDrawTest, AScreenParticleIsCentredOnItsPositionCountedFromTheTopLeft) {
    IParticleSrc* s = bornAt(10, 20, "(startsize, 2), (endsize, 2), (startcolour, {(r, 1), (g, 1), (b, 1), (a, 1)}),"
                                     " (endcolour, {(r, 1), (g, 1), (b, 1), (a, 1)})");
    drawAt(s, 0);
    EXPECT_EQ(pixel(10, 44), WHITE);
    EXPECT_EQ(pixel(8, 45), WHITE);
    EXPECT_EQ(pixel(10, 20), BLACK);
    EXPECT_EQ(pixel(14, 44), BLACK);
    EXPECT_EQ(pixel(10, 48), BLACK);
}

// In a camera's viewport, screen pixels are the viewport's own, from its top left corner.
TEST_F(ParticleDrawTest, AScreenParticleIsPlacedInTheViewportsOwnPixels) {
    IParticleSrc* s = bornAt(10, 20, "(startsize, 1), (endsize, 1), (startcolour, {(r, 1), (g, 1), (b, 1), (a, 1)}),"
                                     " (endcolour, {(r, 1), (g, 1), (b, 1), (a, 1)})");
    const struct {
        int x, y, width, height; // the viewport
        int atX, atY;            // where the particle lands in the window
    } cases[] = {{32, 0, 32, 64, 42, 44}, {0, 0, 64, 32, 10, 12}, {16, 32, 48, 32, 26, 44}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "viewport " << c.x << " " << c.y << " " << c.width << " " << c.height);
        glViewport(0, 0, 64, 64);
        clear();
        glViewport(c.x, c.y, c.width, c.height);
        s->draw();
        EXPECT_EQ(pixel(c.atX, c.atY), WHITE);
        EXPECT_EQ(pixel(c.atX + 3, c.atY), BLACK);
        EXPECT_EQ(pixel(c.atX, c.atY + 3), BLACK);
    }
    glViewport(0, 0, 64, 64);
}

TEST_F(ParticleDrawTest, ColourGoesFromStartToEndOverTheFade) {
    IParticleSrc* s = bornAt(32, 32, "(startsize, 4), (endsize, 4), (fade, 1),"
                                     " (startcolour, {(r, 1), (a, 1)}), (endcolour, {(b, 1), (a, 1)})");
    const struct {
        double age;
        RGBA colour;
    } cases[] = {{0, {255, 0, 0, 255}}, {0.5, {128, 0, 128, 255}}, {0.75, {64, 0, 191, 255}},
                 {1, {0, 0, 255, 255}}, {30, {0, 0, 255, 255}}};
    for (const auto& c : cases) {
        drawAt(s, c.age);
        const RGBA got = pixel(32, 32);
        EXPECT_TRUE(near(got, c.colour)) << "age " << c.age << ": " << got;
    }
}

// Half sides 2 growing to 10 over 2 seconds, seen along the row through the centre.
TEST_F(ParticleDrawTest, SizeGoesFromStartToEndOverTheGrowth) {
    IParticleSrc* s = bornAt(32, 32, "(startsize, 2), (endsize, 10), (growth, 2),"
                                     " (startcolour, {(r, 1), (g, 1), (b, 1), (a, 1)}),"
                                     " (endcolour, {(r, 1), (g, 1), (b, 1), (a, 1)})");
    const struct {
        double age;
        int halfSide;
    } cases[] = {{0, 2}, {1, 6}, {2, 10}, {9, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE("age " + std::to_string(c.age));
        drawAt(s, c.age);
        EXPECT_EQ(pixel(32 + c.halfSide - 1, 32), WHITE);
        EXPECT_EQ(pixel(32 - c.halfSide, 32), WHITE);
        EXPECT_EQ(pixel(32 + c.halfSide + 1, 32), BLACK);
        EXPECT_EQ(pixel(32 - c.halfSide - 2, 32), BLACK);
    }
}

TEST_F(ParticleDrawTest, ADeadParticleIsNoLongerDrawn) {
    system("(life, 0.5), (startsize, 8), (endsize, 8), (startcolour, {(r, 1), (g, 1), (b, 1), (a, 1)}),"
           " (endcolour, {(r, 1), (g, 1), (b, 1), (a, 1)})");
    IParticleSrc* s = source("(rate, 1), (enabled, true), (x, 32), (y, 32), (life, 1.5)");
    frame(s, 1);
    clear();
    s->draw();
    EXPECT_EQ(pixel(32, 32), WHITE);
    frame(s, 0.5);
    clear();
    s->draw();
    EXPECT_EQ(pixel(32, 32), BLACK);
}

// A live particle names its definition by database object: when the engine's resources are all
// destroyed (as a new GL context destroys them) it still draws with its definition's texture,
// made again on use, and reads no freed memory.
TEST_F(ParticleDrawTest, ALiveParticleOutlivesTheResourcesOfItsDefinition) {
    run("qen(textures)(red) = {(width, 2), (height, 2), (compress, false), (defaultcolour, {(r, 1.0), (a, 1.0)})};");
    run("qen(particles)(default) = {(number, 1), (0, {(texture, qen(textures)(red)), (life, 100), (startsize, 4),"
        " (endsize, 4), (startcolour, {(r, 1), (g, 1), (b, 1), (a, 1)}), (endcolour, {(r, 1), (g, 1), (b, 1), (a, 1)})})};");
    IParticleSrc* s = source("(rate, 1), (enabled, true), (x, 32), (y, 32)");
    frame(s, 1);
    ASSERT_EQ(records(*s).size(), 1u);
    EXPECT_EQ(records(*s)[0]->definition, tulve::QEN.Get(qen::ix::particles).Get(tulve::OID("default")).Get(tulve::OID(0)));
    const RGBA RED{255, 0, 0, 255};
    clear();
    s->draw();
    EXPECT_EQ(pixel(32, 32), RED);
    qen::Resource::destroyAll();
    clear();
    s->draw();
    EXPECT_EQ(pixel(32, 32), RED);
}

// No camera applied: the world particle stands under identity matrices, the view's middle.
TEST_F(ParticleDrawTest, AWorldParticleStandsAtItsPositionFacingTheView) {
    system("(life, 100), (startsize, 0.25), (endsize, 0.25), (startcolour, {(g, 1), (a, 1)}),"
           " (endcolour, {(g, 1), (a, 1)})");
    IParticleSrc* s = source("(rate, 1), (enabled, true), (world, true), (x, 0.5)");
    frame(s, 1);
    clear();
    s->draw();
    EXPECT_EQ(pixel(48, 32), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(pixel(32, 32), BLACK);
    EXPECT_EQ(pixel(48, 50), BLACK);
}

TEST_F(ParticleDrawTest, ADrawLeavesMatricesDepthWritingLightingAndColourAsItFoundThem) {
    system("(life, 100), (startsize, 2), (startcolour, {(r, 0.5), (a, 0.5)})");
    for (const char* world : {"true", "false"}) {
        for (const bool lit : {true, false}) {
            SCOPED_TRACE(std::string("world ") + world + (lit ? " lit" : " unlit"));
            setClock(0, 0);
            IParticleSrc* s = source(std::string("(rate, 3), (enabled, true), (world, ") + world + ")");
            frame(s, 1);
            qen::Lighting::enabled(lit);
            glMatrixMode(GL_MODELVIEW);
            s->draw();
            GLint mode = 0, modelview = 0, projection = 0;
            GLboolean depthMask = GL_FALSE;
            GLfloat colour[4] = {};
            glGetIntegerv(GL_MATRIX_MODE, &mode);
            glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelview);
            glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection);
            glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
            glGetFloatv(GL_CURRENT_COLOR, colour);
            EXPECT_EQ(mode, GL_MODELVIEW);
            EXPECT_EQ(modelview, 1);
            EXPECT_EQ(projection, 1);
            EXPECT_EQ(depthMask, GL_TRUE);
            EXPECT_EQ(qen::Lighting::enabled(), lit);
            EXPECT_EQ(colour[0], 1);
            EXPECT_EQ(colour[3], 1);
        }
    }
}

// The host on a scene whose fountain of bright world particles stands ahead of the camera. The
// source lives for a tenth of a second and its particles for a fifth: the third frame shows them
// in the middle of the view, the thirtieth shows nothing.
TEST(HostParticles, AFountainShowsAheadOfTheCameraUntilItsParticlesDie) {
    char pattern[] = "/tmp/qen_particles_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::ofstream(folder + "/scene.tvs")
        << "qen(lighting) = {(enabled, false)};\n"
           "qen(textures) = {(white, {(width, 2), (height, 2), (compress, false),"
           " (defaultcolour, {(r, 1.0), (g, 1.0), (b, 1.0), (a, 1.0)})})};\n"
           "qen(particles) = {(default, {(number, 1), (0, {(texture, qen(textures)(white)), (life, 0.2),"
           " (startsize, 1), (endsize, 1), (startcolour, {(r, 1), (g, 1), (b, 1), (a, 1)}),"
           " (endcolour, {(r, 1), (g, 1), (b, 1), (a, 1)})})})};\n"
           "%define populate {\n"
           "  qen(scenes)(cur)(instances)(particles) = {(fountain, {(z, -10), (world, true), (rate, 200),"
           " (enabled, true), (life, 0.1)})};\n"
           "}\n"
           "qen(core)(macros)(populate)(trigger) = qen(running);\n";
    const auto brightInTheMiddle = [&](const char* frames) {
        const auto got = testsupport::runProgram(
            QEN_HOST_PATH, {"--frames", frames, "--fixed-dt", "0.02", "--screenshot", "out.png", "scene.tvs"}, "",
            folder);
        EXPECT_EQ(got.status, 0) << got.err;
        const testsupport::Picture picture = testsupport::readPng(folder + "/out.png");
        EXPECT_TRUE(picture.read);
        unsigned bright = 0;
        for (unsigned x = 0; x < picture.width; ++x) {
            if (picture.at(x, picture.height / 2) == std::array<unsigned char, 3>{255, 255, 255}) ++bright;
        }
        return bright;
    };
    EXPECT_GT(brightInTheMiddle("3"), 10u);
    EXPECT_EQ(brightInTheMiddle("30"), 0u);
    std::filesystem::remove_all(folder);
}

} // namespace
