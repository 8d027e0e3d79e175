// Cameras on a real GL context: what apply leaves in the viewport and the matrices, the
// count following QEN.cameras.number, and the movement operations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "src/render/camera.h"
#include "view_fixture.h"

using qen::Camera;
using qen::Vector3D;
using tulve::OID;

namespace {

// A float pi keeps the angle arithmetic in single precision, like the camera's.
const float PI = 3.14159265f;

class CameraTest : public worldtest::ViewTest {
protected:
    // Cameras are finalised after each test; tests that need cameras call initialise themselves.
    void TearDown() override {
        Camera::finalise();
        ViewTest::TearDown();
    }
    static OID cameras() { return tulve::QEN.Get(qen::ix::cameras); }
    // Returns a slot's camera object, or Null when no camera has that slot.
    static OID object(int slot) { return cameras().Get(OID(slot)); }

    // The projection gluPerspective gives for a vertical angle in degrees.
    static void expectPerspective(float fovy, float aspect, float zNear, float zFar) {
        const auto m = matrix(GL_PROJECTION_MATRIX);
        // f is the cotangent of half the vertical angle: fovy * PI / 360 is half of fovy in
        // radians, so 90 degrees gives f = 1. Indexes are column-major, as glGetFloatv returns
        // them.
        const float f = 1 / std::tan(fovy * PI / 360);
        EXPECT_NEAR(m[5], f, 1e-4);
        EXPECT_NEAR(m[0], f / aspect, 1e-4);
        EXPECT_NEAR(m[10], (zFar + zNear) / (zNear - zFar), 1e-4);
        EXPECT_NEAR(m[14], 2 * zFar * zNear / (zNear - zFar), 1e-4);
        EXPECT_FLOAT_EQ(m[11], -1);
    }
    static void expectNear(const Vector3D& got, const Vector3D& want) {
        EXPECT_NEAR(got.x, want.x, 1e-4);
        EXPECT_NEAR(got.y, want.y, 1e-4);
        EXPECT_NEAR(got.z, want.z, 1e-4);
    }
    // The point p as the view after apply places it.
    static Vector3D viewed(const Vector3D& p) {
        // Applies the column-major modelview to p as a point with w = 1, giving eye coordinates.
        const auto m = matrix(GL_MODELVIEW_MATRIX);
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
};

TEST_F(CameraTest, WithoutSettingsOneCameraAtTheOriginCoversTheWindow) {
    Camera::initialise();
    // One camera is made when no count is scripted.
    EXPECT_EQ(Camera::number(), 1);
    EXPECT_EQ(cameras().Get(qen::ix::number), OID(1));
    EXPECT_NE(log().find("@dev Creating camera 0\n"), std::string::npos);
    const OID c = object(0);
    EXPECT_TRUE(c.Get(qen::ix::fov).isDouble()) << "defaults are stored as doubles";
    EXPECT_EQ(static_cast<double>(c.Get(qen::ix::fov)), 90);
    EXPECT_EQ(static_cast<double>(c.Get(qen::ix::near)), 1);
    EXPECT_EQ(static_cast<double>(c.Get(qen::ix::far)), 64);
    EXPECT_EQ(static_cast<double>(c.Get(qen::ix::right)), 1);
    EXPECT_EQ(static_cast<double>(c.Get(qen::ix::bottom)), 1);

    Camera* camera = Camera::camera();
    camera->apply();
    EXPECT_EQ(viewport(), (std::array<int, 4>{0, 0, 800, 600}));
    // The field of view is divided by the aspect ratio before use.
    expectPerspective(90 / (800.0f / 600), 800.0f / 600, 1, 64);
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(camera->pixelWidth(), 800);
    EXPECT_EQ(camera->pixelHeight(), 600);
    // Applying a camera records it as the applied one.
    EXPECT_EQ(Camera::applied(), camera);
}

// A scripted count is read at initialise and clamped: 0 gives 1 and 12 gives 8. Each slot below
// the count is filled, and the slot at the count is empty.
TEST_F(CameraTest, AScriptedCountIsMadeAtStartWithinOneToEight) {
    const struct {
        const char* number;
        int made;
    } cases[] = {{"0", 1}, {"3", 3}, {"8", 8}, {"12", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // Finalising before the script lets initialise read the new count fresh.
        Camera::finalise();
        run((std::string("qen(cameras) = {(number, ") + c.number + ")};").c_str());
        Camera::initialise();
        EXPECT_EQ(Camera::number(), c.made);
        EXPECT_EQ(cameras().Get(qen::ix::number), OID(c.made));
        for (int slot = 0; slot < c.made; ++slot) EXPECT_NE(object(slot), tulve::Null) << slot;
        EXPECT_EQ(object(c.made), tulve::Null);
    }
}

// A count changed while cameras exist takes effect at once. 2 makes slot 1 with defaults, 9 leaves
// 7 cameras in slots 0 to 6, and 1 drops back to one.
TEST_F(CameraTest, ChangingTheCountMakesTheMissingCamerasAndStopsBelowEight) {
    Camera::initialise();
    run("qen(cameras)(number) = 2;");
    EXPECT_EQ(Camera::number(), 2);
    EXPECT_EQ(static_cast<double>(object(1).Get(qen::ix::far)), 64);
    run("qen(cameras)(number) = 9;");
    EXPECT_EQ(Camera::number(), 7);
    EXPECT_NE(object(6), tulve::Null);
    EXPECT_EQ(object(7), tulve::Null);
    run("qen(cameras)(number) = 1;");
    EXPECT_EQ(Camera::number(), 1);
    // Asking for a slot beyond the count raises the count to include it.
    Camera::camera(3);
    EXPECT_EQ(Camera::number(), 4);
    EXPECT_EQ(cameras().Get(qen::ix::number), OID(4));
}

// Growing the count while cameras exist makes each new slot's camera once: the nested count
// changes that constructing a camera runs do not make a second one.
TEST_F(CameraTest, GrowingTheCountMakesEachNewCameraOnce) {
    Camera::initialise();
    run("qen(cameras)(number) = 2;");
    // Reading the log here drops what the first change wrote, so text below holds only the growth
    // from 2 to 4.
    log();
    run("qen(cameras)(number) = 4;");
    const std::string text = log();
    // times counts how often the slot's creation line appears, searching again from one past each
    // match.
    const auto times = [&](int slot) {
        const std::string line = "@dev Creating camera " + std::to_string(slot) + "\n";
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    };
    // Slot 1 existed before this change and is not made again.
    EXPECT_EQ(times(1), 0) << text;
    EXPECT_EQ(times(2), 1) << text;
    EXPECT_EQ(times(3), 1) << text;
    EXPECT_EQ(Camera::number(), 4);
    Camera* third = Camera::camera(3);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->index(), 3);
    third->fov(45);
    third->apply();
    // The new slot's fov of 45 takes effect: 45 / (4/3) = 33.75 degrees vertical.
    expectPerspective(45 / (800.0f / 600), 800.0f / 600, 1, 64);
}

// A slot given partly by a script keeps what it was given and gets the defaults for the rest.
TEST_F(CameraTest, APartlyGivenSlotGetsTheDefaultsForItsNullAttributes) {
    run("qen(cameras) = {(number, 2), (0, {(z, 3)}), (1, {(fov, 45), (left, 0.5)})};");
    Camera::initialise();
    Camera::camera(0)->apply();
    EXPECT_EQ(viewport(), (std::array<int, 4>{0, 0, 800, 600}));
    expectPerspective(90 / (800.0f / 600), 800.0f / 600, 1, 64);
    // An eye z of 3 shows as a translation of -3 in the modelview.
    EXPECT_NEAR(matrix(GL_MODELVIEW_MATRIX)[14], -3, 1e-6) << "the given z stays";
    Camera::camera(1)->apply();
    // A left of 0.5, with right defaulting to 1, gives the right half: x 400, 400 wide. The aspect
    // is then 400/600, and fov 45 becomes 45 / (2/3) = 67.5 degrees.
    EXPECT_EQ(viewport(), (std::array<int, 4>{400, 0, 400, 600}));
    expectPerspective(45 / (400.0f / 600), 400.0f / 600, 1, 64);
    EXPECT_EQ(Camera::camera(1)->pixelWidth(), 400);
}

// Fractions count from the window's top left, while GL's viewport counts from its bottom left. On
// a 600-high window, top 0.5 to bottom 1 is y 0 with height 300, and left 0.25 to right 0.75 is x
// 200 with width 400.
TEST_F(CameraTest, ViewportsAreFractionsOfTheWindowFromItsTopLeft) {
    const struct {
        float left, top, right, bottom;
        std::array<int, 4> viewport;
    } cases[] = {
        {0, 0, 0.5f, 1, {0, 0, 400, 600}},
        {0.5f, 0, 1, 1, {400, 0, 400, 600}},
        {0, 0, 1, 0.5f, {0, 300, 800, 300}},
        {0.25f, 0.5f, 0.75f, 1, {200, 0, 400, 300}},
    };
    Camera::initialise();
    Camera* camera = Camera::camera();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.top << " " << c.right << " " << c.bottom);
        // target takes left, right, top, bottom, an order unlike the case fields.
        camera->target(c.left, c.right, c.top, c.bottom);
        camera->apply();
        EXPECT_EQ(viewport(), c.viewport);
        const float aspect = static_cast<float>(c.viewport[2]) / c.viewport[3];
        expectPerspective(90 / aspect, aspect, 1, 64);
        EXPECT_EQ(camera->pixelWidth(), c.viewport[2]);
        EXPECT_EQ(camera->pixelHeight(), c.viewport[3]);
    }
}

// Attribute changes reach GL at once without another apply. A 600-wide window makes the aspect 1,
// so fov 60 is used as is.
TEST_F(CameraTest, ProjectionAndPixelSizeFollowTheirAttributesAtOnce) {
    Camera::initialise();
    Camera* camera = Camera::camera();
    run("qen(cameras)(0)(fov) = 60; qen(cameras)(0)(far) = 100.0;");
    expectPerspective(60 / (800.0f / 600), 800.0f / 600, 1, 100);
    run("qen(window)(width) = 600;");
    expectPerspective(60, 1, 1, 100);
    EXPECT_EQ(camera->pixelWidth(), 600);
}

// After apply, the camera position maps to the eye at the origin.
TEST_F(CameraTest, TheViewPutsThePositionAtTheEyeAndTheYawTurnsIt) {
    Camera::initialise();
    Camera* camera = Camera::camera();
    camera->position(Vector3D(1, 2, 3));
    camera->apply();
    expectNear(viewed(Vector3D(1, 2, 3)), Vector3D(0, 0, 0));
    // Unturned, the camera looks along -z; a yaw of pi/2 turns it to +x.
    expectNear(viewed(Vector3D(1, 2, 2)), Vector3D(0, 0, -1));
    camera->angle(Vector3D(0, PI / 2, 0));
    camera->apply();
    expectNear(viewed(Vector3D(2, 2, 3)), Vector3D(0, 0, -1));
}

// lookat sets pitch and yaw, never roll, so that moving forward by the target's distance reaches
// the target.
TEST_F(CameraTest, LookatFacesThePointAndMoveRelGoesThere) {
    const struct {
        Vector3D target;
        float pitch, yaw;
    } cases[] = {
        {{5, 0, 0}, 0, PI / 2},
        {{0, 0, -5}, 0, 0},
        {{0, 5, -5}, -PI / 4, 0},
        {{-3, -4, 0}, std::atan2(4.0f, 3.0f), -PI / 2},
    };
    Camera::initialise();
    Camera* camera = Camera::camera();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.x << " " << c.target.y << " " << c.target.z);
        camera->position(Vector3D(0, 0, 0));
        camera->lookat(c.target);
        const Vector3D a = camera->angle();
        EXPECT_NEAR(a.x, c.pitch, 1e-5);
        // std::remainder folds the yaw difference into -pi..pi, so yaws a whole turn apart count
        // as equal.
        EXPECT_NEAR(std::remainder(a.y - c.yaw, 2 * PI), 0, 1e-5);
        EXPECT_EQ(a.z, 0);
        camera->moveRel(Vector3D(0, 0, c.target.length()));
        expectNear(camera->position(), c.target);
    }
}

// moveRelXZ moves on the ground plane. The y of the move is dropped, x stays x, and forward z goes
// to -z, keeping the full length whatever the pitch.
TEST_F(CameraTest, MoveRelXZStaysOnTheGroundPlaneAtTheGivenSpeed) {
    Camera::initialise();
    Camera* camera = Camera::camera();
    camera->moveRelXZ(Vector3D(0, 5, 0));
    expectNear(camera->position(), Vector3D(0, 0, 0));
    camera->moveRelXZ(Vector3D(3, 0, 4));
    // A move of (3, 0, 4) from the origin lands at (3, 0, -4), still 5 away.
    expectNear(camera->position(), Vector3D(3, 0, -4));
    // Looking down at 45 degrees, forward still moves the full distance, level.
    camera->position(Vector3D(0, 1, 0));
    camera->angle(Vector3D(-PI / 4, 0, 0));
    camera->moveRelXZ(Vector3D(0, 0, 2));
    expectNear(camera->position(), Vector3D(0, 1, -2));
    // Looking straight down there is no level direction to move in.
    camera->angle(Vector3D(-PI / 2, 0, 0));
    camera->moveRelXZ(Vector3D(0, 0, 2));
    expectNear(camera->position(), Vector3D(0, 1, -2));
}

} // namespace
