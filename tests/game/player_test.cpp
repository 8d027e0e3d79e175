// The player's rules in small levels: the take-off speed, landing on and riding a turning gear,
// turning round while running, running and jumping the same at any frame rate, taking the gear's
// velocity into a jump, being pushed out of gears, dying below the level and landing on two
// gears at once.
#include <cmath>

#include "game_fixture.h"

using game::Gear;
using game::Player;
using qen::Vector2D;
using qen::Vector3D;
using tulve::OID;

namespace gametest {
namespace {

constexpr float E = PI / 12;

class PlayerTest : public GameTest {
protected:
    void TearDown() override {
        for (const char* key : {"up", "left", "right"}) press(key, false);
        GameTest::TearDown();
    }

    // A gear g12 at the origin with a tooth centred at its top, and the player just above it.
    Player* onGear(const std::string& gearAttributes = "", const std::string& more = "") {
        level("(g, {(model, qen(models)(gear12)), (plane, 0), (roll, " + std::to_string(-E / 2) + ")" + gearAttributes +
                  "})" + more,
              "(x, 0), (y, 2.6), (z, 0), (plane, 0), (radius, 0.5), (solid, true), (mode, 0), (jumpHeight, 2),"
              " (gravity, 9.8), (runSpeed, 3)");
        return player();
    }

    // A skeletal model of one bone that holds still for 160 key frames at 24 a second.
    static void writeHero(const std::string& path) {
        testsupport::Ms3dWriter hero;
        hero.vertices = {{-0.5f, 0, 0, 0}, {0.5f, 0, 0, 0}, {0, 1, 0, 0}};
        hero.triangles.push_back({{0, 1, 2}});
        hero.groups.push_back({{0}});
        hero.frames = 160;
        testsupport::Ms3dJoint root;
        root.name = "root";
        root.rotations = {{0, {0, 0, 0}}, {160 / 24.0f, {0, 0, 0}}};
        root.positions = {{0, {0, 0, 0}}, {160 / 24.0f, {0, 0, 0}}};
        hero.joints.push_back(root);
        hero.write(path);
    }

    // The player with a model whose jump animation lets it take off.
    Player* withHero(Player* p) {
        writeHero("hero.ms3d");
        run("qen(models)(hero) = {(filename, \"hero.ms3d\"), (animations, {"
            " (ridle, {(start, 1), (end, 20), (loop, true)}),"
            " (rstart, {(start, 41), (end, 50), (loop, false), (next, rrun)}),"
            " (rrun, {(start, 61), (end, 80), (loop, true)}),"
            " (rjump, {(start, 131), (end, 145), (loop, false), (next, ridle)})})};");
        p->set(qen::ix::model, tulve::QEN.Get(qen::ix::models).Get(OID("hero")));
        p->setup();
        return p;
    }

    // Frames of dt seconds for about the given time; returns the time they made.
    static double step(Player* p, double dt, double seconds) {
        const double saved = qen::Game::s_frametime;
        qen::Game::s_frametime = dt;
        const int n = std::max(1, static_cast<int>(std::lround(seconds / dt)));
        for (int i = 0; i < n; ++i) {
            qen::Game::s_time += dt;
            qen::Scene::current()->update();
            p->update();
        }
        qen::Game::s_frametime = saved;
        return n * dt;
    }

    // Frames until the player stands on a gear; false when it never does.
    static bool landing(Player* p, int limit = 100) {
        for (int i = 0; i < limit && !p->cPlatform(); ++i) frames(1, p);
        return p->cPlatform() != nullptr;
    }
};

TEST_F(PlayerTest, TakeOffSpeedFollowsJumpHeightAndGravity) {
    Player* p = onGear();
    EXPECT_NEAR(p->jumpVelocity(), std::sqrt(39.2f), 1e-5);
    EXPECT_NEAR(p->jumpVelocity(), 6.26f, 0.01);
    run("qen(scenes)(cur)(instances)(player)(player)(jumpHeight) = 0.5;");
    EXPECT_NEAR(p->jumpVelocity(), std::sqrt(9.8f), 1e-5);
    run("qen(scenes)(cur)(instances)(player)(player)(gravity) = 2;");
    EXPECT_NEAR(p->jumpVelocity(), std::sqrt(2.0f), 1e-5);
}

TEST_F(PlayerTest, FallsOntoAGearAndStopsOnItsTooth) {
    Player* p = onGear();
    const float start = p->position().y;
    ASSERT_TRUE(landing(p));
    EXPECT_EQ(p->cPlatform(), gear("g"));
    EXPECT_LT(p->position().y, start);
    EXPECT_NEAR(p->position().y, 2.4f * std::cos(E / 2), 1e-3); // the tooth top's middle
    EXPECT_FLOAT_EQ(p->velocity().y, 0);
    EXPECT_NEAR(p->platformDistance(), 2.4f * std::cos(E / 2), 1e-3);
    // Standing still it stays there.
    frames(20, p);
    EXPECT_NEAR(p->position().y, 2.4f * std::cos(E / 2), 1e-3);
    EXPECT_EQ(p->animation(), OID("ridle"));
}

TEST_F(PlayerTest, ATurningGearCarriesThePlayerRound) {
    Player* p = onGear(", (rvelocity, 0.5)");
    ASSERT_TRUE(landing(p));
    Gear* g = gear("g");
    const auto around = [&] { return std::atan2(p->pos().y, p->pos().x) - g->rotation(); };
    const float relative = around(), distance = p->platformDistance(), turned = g->rotation();
    frames(20, p);
    ASSERT_EQ(p->cPlatform(), g);
    EXPECT_NEAR(g->rotation() - turned, 0.2f, 1e-4); // 0.5 radians a second for 0.4 s
    // Its angle relative to the gear and its distance from the centre barely change (gravity
    // slides it a little along the tilted tooth), while the gear turns it round toward -x.
    EXPECT_NEAR(around(), relative, 0.02);
    EXPECT_NEAR(p->platformDistance(), distance, 0.01);
    EXPECT_LT(p->position().x, -0.4f);
    expectNear(p->pos(), g->playerPos(p->platformAngle(), p->platformDistance()), 1e-3f);
}

TEST_F(PlayerTest, TurningRoundPlaysTheTurnWhileItRuns) {
    // A turn never holds the player still: it runs the new way from the first frame.
    Player* p = onGear();
    ASSERT_TRUE(landing(p));
    press("right", true);
    frames(10, p);
    press("right", false);
    const Vector3D before = p->position();
    press("left", true);
    frames(1, p);
    EXPECT_EQ(p->animation(), OID("turnleft"));
    EXPECT_EQ(p->direction(), -1);
    EXPECT_TRUE(p->canMove());
    EXPECT_LT(p->position().x, before.x - 0.03f); // a frame's run at 3 a second less the gear's turn
    frames(9, p);
    EXPECT_EQ(p->animation(), OID("turnleft")); // the turn plays out
    EXPECT_LT(p->position().x, before.x - 0.4f);
    // Once it has handed over to "lidle", the run starts.
    p->animation(OID("lidle"));
    frames(1, p);
    EXPECT_EQ(p->animation(), OID("lstart"));
    press("left", false);
}

TEST_F(PlayerTest, InTheAirOnlyTheFacingChanges) {
    Player* p = onGear();
    p->goLeft();
    EXPECT_EQ(p->direction(), -1);
    EXPECT_TRUE(p->canMove());
    EXPECT_NE(p->animation(), OID("turnleft"));
}

TEST_F(PlayerTest, JumpingOffATravellingGearKeepsItsVelocity) {
    const struct {
        const char* name;
        std::string gear;
        int plane;
        float along;
    } cases[] = {
        {"along x in plane 0", ", (speed, 4), (endx, 8)", 0, 2},
        // The frame's first axis in plane 1 is world z: the jump keeps travelling along it.
        {"along z in plane 1", ", (plane, 1), (speed, 4), (endz, -8)", 1, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player* p = withHero(onGear(c.gear));
        ASSERT_TRUE(landing(p));
        ASSERT_EQ(p->plane(), c.plane);
        press("up", true);
        frames(1, p);
        press("up", false);
        EXPECT_EQ(p->animation(), OID("rjump"));
        // The wind-up plays until 0.8 of a key frame at 24 a second has shown: 0.48 after one
        // frame of 0.02 s, 0.96 after two, which the third frame sees.
        frames(2, p);
        EXPECT_NE(p->cPlatform(), nullptr);
        frames(1, p);
        ASSERT_EQ(p->cPlatform(), nullptr);
        EXPECT_NEAR(p->velocity().x, c.along, 1e-4);
        EXPECT_GT(p->velocity().y, 5.5f);
        const Vector3D before = p->position();
        frames(5, p);
        const Vector3D after = p->position();
        EXPECT_NEAR(c.plane == 1 ? after.z - before.z : after.x - before.x, c.along * 0.1f, 1e-3);
    }
}

TEST_F(PlayerTest, RunningCoversTheSameGroundAtAnyFrameRate) {
    // Over the teeth of a still gear the run keeps its pace: 3 units a second along the tread.
    for (const double dt : {1 / 30.0, 1 / 60.0, 1 / 144.0}) {
        SCOPED_TRACE(dt);
        Player* p = onGear();
        ASSERT_TRUE(landing(p));
        press("right", true);
        p->animation(OID("ridle")); // no turn to wait for
        const float angle = p->platformAngle();
        const double seconds = step(p, dt, 0.6);
        press("right", false);
        ASSERT_EQ(p->cPlatform(), gear("g"));
        const float arc = (angle - p->platformAngle()) * 2.4f;
        EXPECT_NEAR(arc, 3 * seconds, 0.05 * 3 * seconds);
        EXPECT_GT(p->position().x, 1.2f); // past several teeth
    }
}

TEST_F(PlayerTest, AJumpCoversTheSameDistanceAtAnyFrameRate) {
    // Running right off the top of a still gear: the distance and height of the jump, measured
    // where it comes back down through the take-off height.
    const float v = std::sqrt(39.2f), expected = 2 * v / 9.8f * 3;
    for (const double dt : {1 / 30.0, 1 / 60.0, 1 / 144.0}) {
        SCOPED_TRACE(dt);
        Player* p = withHero(onGear());
        ASSERT_TRUE(landing(p));
        press("right", true);
        press("up", true);
        Vector3D off = p->position();
        while (p->cPlatform()) {
            off = p->position();
            step(p, dt, dt);
        }
        press("up", false);
        float highest = off.y;
        Vector3D last = off, now = p->position();
        while (now.y >= off.y || now.y > last.y) {
            last = now;
            step(p, dt, dt);
            now = p->position();
            highest = std::max(highest, now.y);
            ASSERT_GT(now.y, off.y - 3) << "never came back down";
        }
        press("right", false);
        const float t = (off.y - last.y) / (now.y - last.y);
        const float across = last.x + (now.x - last.x) * t - off.x;
        EXPECT_NEAR(across, expected, 0.05f * expected);
        EXPECT_NEAR(highest - off.y, 2, 0.05f * 2);
    }
}

TEST_F(PlayerTest, IsPushedOutOfAGearNeverHeldInside) {
    const struct {
        const char* name;
        Vector2D at, velocity;
    } cases[] = {
        {"its side, running in", {-2.1f, 0}, {0, 0}},
        {"its underside, jumping up into it", {0.2f, -2.1f}, {0, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player* p = onGear();
        p->pos(c.at);
        press("right", true);
        frames(1, p);
        Gear* g = gear("g");
        const Vector2D arm = p->pos() - g->centre2D();
        EXPECT_GE(arm.length(), g->surfaceAt(std::atan2(arm.x, -arm.y)));
        EXPECT_EQ(p->cPlatform(), nullptr);
        // Held against it for a while, it slides off rather than stays stuck.
        frames(60, p);
        EXPECT_LT(p->position().y, -2.4f);
        press("right", false);
    }
}

TEST_F(PlayerTest, ATurningGearTipsThePlayerOffItsSide) {
    Player* p = onGear(", (rvelocity, 1)");
    ASSERT_TRUE(landing(p));
    frames(70, p); // 1.4 radians: beyond where a player can stand
    EXPECT_EQ(p->cPlatform(), nullptr);
    frames(30, p);
    EXPECT_LT(p->position().y, 0);
}

TEST_F(PlayerTest, DiesBelowTheFloorAndStartsAgainAfterAPause) {
    Player* p = onGear();
    ASSERT_TRUE(landing(p));
    p->takeEvents();
    p->floor(3);
    frames(1, p);
    EXPECT_TRUE(p->dying());
    EXPECT_EQ(p->takeEvents(), Player::DIED);
    // The death shows where it happened, then the player starts where the level put it.
    const Vector3D died = p->position();
    frames(static_cast<int>(Player::DEATH_PAUSE / DT) - 2, p);
    EXPECT_TRUE(p->dying());
    EXPECT_FLOAT_EQ(p->position().y, died.y);
    frames(3, p);
    EXPECT_FALSE(p->dying());
    const Vector3D at = p->position();
    EXPECT_FLOAT_EQ(at.x, 0);
    EXPECT_NEAR(at.y, 2.6f, 0.1f);
    EXPECT_FLOAT_EQ(at.z, 0);
    EXPECT_EQ(p->cPlatform(), nullptr);
}

TEST_F(PlayerTest, TwoGearsAtOnceLogMultipleCollisions) {
    Player* p = onGear("", ", (h, {(model, qen(models)(gear12)), (plane, 0), (roll, " + std::to_string(-E / 2) + ")})");
    log();
    ASSERT_TRUE(landing(p));
    EXPECT_NE(log().find("Multiple collisions\n"), std::string::npos);
    EXPECT_TRUE(p->cPlatform() == gear("g") || p->cPlatform() == gear("h"));
}

TEST_F(PlayerTest, AGearInAnotherPlaneTakesThePlayerIntoIt) {
    // A gear standing in plane 1 whose centre lies under the player.
    level("(g, {(model, qen(models)(gear12)), (plane, 1), (roll, " + std::to_string(-E / 2) + "), (z, 0)})",
          "(x, 0.1), (y, 2.6), (z, 0), (plane, 0), (radius, 0.5), (solid, true), (mode, 0), (jumpHeight, 2),"
          " (gravity, 9.8)");
    Player* p = player();
    ASSERT_TRUE(landing(p));
    EXPECT_EQ(p->plane(), 1);
    frames(1, p);
    EXPECT_FLOAT_EQ(p->position().x, 0); // held in the gear's plane
}

TEST_F(PlayerTest, LandingInANewPlaneMakesTheCheckpointADeathReturnsTo) {
    // A gear in plane 1 a little to the side of the player, which starts in plane 0.
    level("(g, {(model, qen(models)(gear12)), (plane, 1), (roll, " + std::to_string(-E / 2) + "), (x, 0.6), (z, 0)})",
          "(x, 0), (y, 2.6), (z, 0), (plane, 0), (radius, 0.5), (solid, true), (mode, 0), (jumpHeight, 2),"
          " (gravity, 9.8), (runSpeed, 3)");
    Player* p = player();
    EXPECT_EQ(p->checkpoint(), nullptr);
    ASSERT_TRUE(landing(p));
    EXPECT_EQ(p->checkpoint(), gear("g"));
    EXPECT_EQ(p->takeEvents() & (Player::LANDED | Player::CHECKPOINT), Player::LANDED | Player::CHECKPOINT);
    // Taken into the gear's plane at once, but shown easing there no faster than it runs.
    EXPECT_FLOAT_EQ(p->position().x, 0.6f);
    float gap = (p->shown() - p->position()).length();
    EXPECT_NEAR(gap, 0.6f, 0.05f);
    while (gap > 0) {
        frames(1, p);
        const float now = (p->shown() - p->position()).length();
        ASSERT_LT(now, gap);
        ASSERT_GE(now, gap - 3 * static_cast<float>(DT) - 1e-5f);
        gap = now;
    }
    // A death goes back above the checkpoint, in its plane, rather than to the start.
    p->floor(100);
    frames(1, p);
    EXPECT_TRUE(p->dying());
    p->floor(-100);
    frames(static_cast<int>(Player::DEATH_PAUSE / DT) + 1, p);
    EXPECT_FALSE(p->dying());
    EXPECT_EQ(p->takeEvents() & (Player::DIED | Player::RESPAWNED), Player::DIED | Player::RESPAWNED);
    EXPECT_EQ(p->plane(), 1);
    EXPECT_FLOAT_EQ(p->position().x, 0.6f);
    EXPECT_FLOAT_EQ(p->position().z, 0);
    EXPECT_GT(p->position().y, 2.4f);
    EXPECT_LT(p->position().y, 3.0f);
    EXPECT_EQ(p->checkpoint(), gear("g"));
    // Starting the level again forgets it.
    p->restart();
    EXPECT_EQ(p->checkpoint(), nullptr);
    EXPECT_EQ(p->plane(), 0);
    EXPECT_FLOAT_EQ(p->position().x, 0);
}

} // namespace
} // namespace gametest
