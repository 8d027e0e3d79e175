// The sky box drawn by each camera: which face is seen where, how far the cube follows the
// camera, and the GL state it leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>
#include <string>

#include "src/render/texture.h"
#include "src/window/extensions.h"
#include "src/render/camera.h"
#include "src/world/lighting.h"
#include "src/render/skybox.h"
#include "view_fixture.h"

using qen::Camera;
using qen::SkyBox;
using qen::Vector3D;
using tulve::OID;

namespace {

// Angles handed to the camera are in radians, so the cases below use quarter and half turns of
// this value.
const float PI = 3.14159265f;

// A pixel's colour without alpha; the defaulted == lets EXPECT_EQ compare read-back pixels, and
// operator<< prints them when a check fails.
struct RGB {
    int r, g, b;
    bool operator==(const RGB&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RGB& p) { return out << "(" << p.r << "," << p.g << "," << p.b << ")"; }

// Each face its own colour; the clear colour is none of them.
const RGB FRONT{255, 0, 0}, BACK{0, 255, 0}, LEFT{0, 0, 255}, RIGHT{255, 255, 0}, TOP{0, 255, 255},
    BOTTOM{255, 0, 255}, CLEAR{0, 0, 0};

// Sets up a small window, initialises texturing, lighting, cameras and sky boxes, then reads
// single pixels back to see what a camera drew.
class SkyBoxTest : public worldtest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // The window size is set through the script before any initialise call below.
        run("qen(window) = {(width, 64), (height, 64)};");
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // strstr matches a substring anywhere in the extension string, so any name that contains
        // this text also sets the flag.
        qen::Extensions::s_multitex = std::strstr(extensions, "GL_ARB_multitexture") != nullptr;
        qen::Extensions::s_texcompress = false;
        // Initialised in this order; TearDown finalises only Camera and Lighting, in reverse
        // order.
        qen::Texture::initialise();
        qen::Lighting::initialise();
        Camera::initialise();
        SkyBox::initialise();
        // Depth test and back-face culling are on before drawing, so the tests see the sky box
        // working against that state; the movespeed test relies on culling.
        glEnable(GL_DEPTH_TEST);
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE); // as the window sets it up
    }
    void TearDown() override {
        Camera::finalise();
        qen::Lighting::finalise();
        ViewTest::TearDown();
    }

    // A sky box named name whose faces are solid-colour textures.
    void makeSkyBox(const char* name) {
        // One solid colour per face name, in the order the script lists them.
        const struct {
            const char* face;
            RGB colour;
        } faces[] = {{"front", FRONT}, {"back", BACK}, {"left", LEFT}, {"right", RIGHT}, {"top", TOP}, {"bottom", BOTTOM}};
        std::string script = std::string("qen(skyboxes)(") + name + ") = {";
        for (const auto& f : faces) {
            // The pointer comparison picks out only the first entry, which gets no leading comma.
            // Each channel is scaled to 0..1 and printed by to_string, so 255 becomes "1.000000"
            // and 0 becomes "0.000000".
            script += std::string(f.face == faces[0].face ? "" : ", ") + "(" + f.face +
                      ", {(width, 2), (height, 2), (compress, false), (defaultcolour, {(r, " +
                      std::to_string(f.colour.r / 255.0) + "), (g, " + std::to_string(f.colour.g / 255.0) +
                      "), (b, " + std::to_string(f.colour.b / 255.0) + "), (a, 1.0)})})";
        }
        run((script + "};").c_str());
    }
    // Clears to black and applies camera 0 from position p with angles a.
    static void view(const Vector3D& p, const Vector3D& a = Vector3D()) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Camera* camera = Camera::camera();
        camera->position(p);
        camera->angle(a);
        // Applying the camera is what draws the sky box; glFinish makes sure drawing is complete
        // before any pixel is read.
        camera->apply();
        glFinish();
    }
    // Reads one pixel from the back buffer in window coordinates, with the origin at the bottom
    // left; alpha is dropped.
    static RGB pixel(int x, int y) {
        unsigned char p[4];
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    static RGB centre() { return pixel(PIXELS / 2, PIXELS / 2); }
    // Model-view stack depth, used to check that drawing pops every matrix it pushes.
    static GLint stackDepth() {
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        return depth;
    }
};

TEST_F(SkyBoxTest, EachDirectionSeesItsFace) {
    makeSkyBox("default");
    run("qen(skybox)(enabled) = true;");
    const struct {
        float pitch, yaw;
        RGB face;
    } cases[] = {
        {0, 0, FRONT},      {0, PI, BACK},      {0, PI / 2, RIGHT},
        {0, -PI / 2, LEFT}, {PI / 2, 0, BOTTOM}, {-PI / 2, 0, TOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw);
        // The camera is placed off the origin, yet each face must still fill the whole view,
        // including the corner pixel (1,1).
        view(Vector3D(1, 2, 3), Vector3D(c.pitch, c.yaw, 0));
        EXPECT_EQ(centre(), c.face);
        EXPECT_EQ(pixel(1, 1), c.face) << "the cube fills the view";
    }
}

// A picture of four coloured quarters on every face: looking straight at any face, the
// quarters go round counter-clockwise in the picture's own order, so no face is mirrored.
TEST_F(SkyBoxTest, FacesShowTheirPicturesTheRightWayRoundFromInside) {
    const RGB quarters[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}; // bl, br, tr, tl
    // Four pixels of four bytes each give a 2x2 picture, one pixel per quarter.
    const unsigned char pixels[] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 255, 255, 255, 255, 0, 0, 255}; // BGRA rows from the bottom
    // An 18-byte header followed by the pixel bytes; the file is written to the working directory
    // and then loaded by name.
    std::vector<char> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
    file.insert(file.end(), std::begin(pixels), std::end(pixels));
    std::ofstream("quarters.tga", std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
    run("qen(textures)(quarters) = {(filename, \"quarters.tga\"), (compress, false), (clamp, true)};"
        "qen(skyboxes)(default) = {(front, qen(textures)(quarters)), (back, qen(textures)(quarters)),"
        " (left, qen(textures)(quarters)), (right, qen(textures)(quarters)), (top, qen(textures)(quarters)),"
        " (bottom, qen(textures)(quarters))};"
        "qen(skybox)(enabled) = true;");
    // The same six turns as in EachDirectionSeesItsFace, this time from the origin.
    const float turns[][2] = {{0, 0}, {0, PI}, {0, PI / 2}, {0, -PI / 2}, {PI / 2, 0}, {-PI / 2, 0}};
    for (const auto& t : turns) {
        SCOPED_TRACE(testing::Message() << "pitch " << t[0] << " yaw " << t[1]);
        view(Vector3D(), Vector3D(t[0], t[1], 0));
        // One sample point lies in each quadrant of the window, and they are read in the order bl,
        // br, tr, tl.
        const int lo = PIXELS / 4, hi = 3 * PIXELS / 4;
        // The quarter whose colour is nearest: the texture is filtered, so a pixel is nearly one.
        const auto quarter = [&](const RGB& p) {
            // 1 << 30 is larger than any possible distance, which is at most 3 * 255 * 255 =
            // 195075.
            int best = 0, bestDistance = 1 << 30;
            for (int q = 0; q < 4; ++q) {
                const RGB& c = quarters[q];
                const int d = (p.r - c.r) * (p.r - c.r) + (p.g - c.g) * (p.g - c.g) + (p.b - c.b) * (p.b - c.b);
                // Because the comparison is strict, a tie keeps the lower-indexed quarter.
                if (d < bestDistance) best = q, bestDistance = d;
            }
            return best;
        };
        const int seen[4] = {quarter(pixel(lo, lo)), quarter(pixel(hi, lo)), quarter(pixel(hi, hi)), quarter(pixel(lo, hi))};
        // Each next corner must hold the next quarter mod 4, so a rotated picture passes. For
        // example, seen[0] = 2 requires 3, 0, 1; a mirrored face would give 2, 1, 0, 3 and fail.
        for (int k = 1; k < 4; ++k) EXPECT_EQ(seen[k], (seen[0] + k) % 4) << "corner " << k;
    }
}

TEST_F(SkyBoxTest, MovespeedDecidesHowFarTheCubeFollowsTheCamera) {
    makeSkyBox("default");
    run("qen(skybox)(enabled) = true;");
    // A point right of centre sees the front face while it is near, the right face's inside
    // once the front is far; from outside, the faces turned away are culled.
    const struct {
        float z;
        const char* movespeed;
        RGB seen;
    } cases[] = {
        {8, "0", FRONT}, {40, "0", FRONT}, {8, "1.0", RIGHT}, {2, "1.0", FRONT}, {8, "0.5", FRONT}, {12, "0.5", RIGHT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "z " << c.z << " movespeed " << c.movespeed);
        // The movespeed is set through the script before each view, so every case overrides the
        // one before it.
        run((std::string("qen(skybox)(movespeed) = ") + c.movespeed + ";").c_str());
        view(Vector3D(0, 0, c.z));
        // The view centre sees the front face in every case; only the point to its right changes.
        EXPECT_EQ(centre(), FRONT);
        EXPECT_EQ(pixel(3 * PIXELS / 4, PIXELS / 2), c.seen);
    }
}

TEST_F(SkyBoxTest, DrawingLeavesDepthTestOnLightingAsItWasAndTexturingOff) {
    makeSkyBox("default");
    run("qen(skybox)(enabled) = true;");
    for (const char* lit : {"true", "false"}) {
        SCOPED_TRACE(lit);
        run((std::string("qen(lighting)(enabled) = ") + lit + ";").c_str());
        // Depth test is switched off first, so the check below shows that drawing turned it on.
        glDisable(GL_DEPTH_TEST);
        const GLint depth = stackDepth();
        view(Vector3D(1, 2, 3));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_EQ(glIsEnabled(GL_LIGHTING), std::string(lit) == "true" ? GL_TRUE : GL_FALSE);
        // The script's lighting value must stay what was set, not just the GL flag.
        EXPECT_EQ(tulve::QEN.Get(qen::ix::lighting).Get(qen::ix::enabled), OID(lit));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(stackDepth(), depth);
        // The view the camera leaves: its translation is back after the cube.
        const auto m = matrix(GL_MODELVIEW_MATRIX);
        // Elements 12 to 14 of the column-major model-view matrix are the translation, which is
        // the negated camera position (1, 2, 3).
        EXPECT_FLOAT_EQ(m[12], -1);
        EXPECT_FLOAT_EQ(m[13], -2);
        EXPECT_FLOAT_EQ(m[14], -3);
    }
}

TEST_F(SkyBoxTest, DisabledOrMissingItDrawsNothingAndTouchesNoState) {
    makeSkyBox("blue");
    // An empty table, enabled off and enabled on all have no current sky box, so nothing is drawn.
    for (const char* settings : {"", "(enabled, false)", "(enabled, true)"}) {
        SCOPED_TRACE(settings);
        run((std::string("qen(skybox) = {") + settings + "};").c_str());
        glDisable(GL_DEPTH_TEST);
        view(Vector3D());
        EXPECT_EQ(centre(), CLEAR) << "there is no default sky box and cur is Null";
        // The depth test stays off, which shows the camera did not touch it while no sky box was
        // drawn.
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    }
    // Once cur names the box, it is drawn; makeSkyBox gives the "blue" box the same face colours
    // as every other box.
    run("qen(skybox)(cur) = qen(skyboxes)(blue);");
    view(Vector3D());
    EXPECT_EQ(centre(), FRONT);
    EXPECT_EQ(SkyBox::current()->getID(), tulve::QEN.Get(qen::ix::skyboxes).Get(OID("blue")));
    // Turning the box off from C++ stops drawing just as the script setting does.
    SkyBox::enabled(false);
    view(Vector3D());
    EXPECT_EQ(centre(), CLEAR);
}

TEST_F(SkyBoxTest, EveryCameraDrawsItAroundItself) {
    makeSkyBox("default");
    // Camera 0 takes the left half of the window and camera 1 the right half; camera 1 is turned
    // half round, so it faces the back.
    run("qen(skybox) = {(enabled, true), (movespeed, 1.0)};"
        "qen(cameras)(number) = 2;"
        "qen(cameras)(0)(right) = 0.5; qen(cameras)(1)(left) = 0.5;"
        "qen(cameras)(0)(fov) = 45; qen(cameras)(1)(fov) = 45;"
        "qen(cameras)(1)(yaw) = 3.14159265;");
    // The window is cleared once for both cameras; each apply draws only into its own half.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Camera::camera(0)->apply();
    Camera::camera(1)->apply();
    glFinish();
    EXPECT_EQ(pixel(PIXELS / 4, PIXELS / 2), FRONT);
    EXPECT_EQ(pixel(3 * PIXELS / 4, PIXELS / 2), BACK);
}

} // namespace
