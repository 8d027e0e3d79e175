// A fresh database with the world's registries, the keyboard and camera 0 for every test, in
// a directory of the test's own where a box-shaped gear model is written; the frame time is
// 0.02 s. Levels are written by the tests and loaded as the current scene.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>

#include "actions.h"
#include "gear.h"
#include "objectdb/tulve.h"
#include "player.h"
#include "src/engine/subsystems.h"
#include "src/engine/game.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/input/controls.h"
#include "src/input/keyboard.h"
#include "src/render/camera.h"
#include "src/world/instance.h"
#include "src/world/resource.h"
#include "src/world/scene.h"
#include "support/database_fixture.h"
#include "support/ms3d_writer.h"
#include "support/scratch_folder.h"

namespace gametest {

constexpr float PI = std::numbers::pi_v<float>;
constexpr double DT = 0.02;

class GameTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        m_scratch.emplace("game_test");
        qen::createIndices();
        game::createIndices();
        qen::Resource::initialise();
        qen::Subsystems::initialiseScenes();
        qen::Instance::initialise();
        qen::Keyboard::initialise();
        qen::Camera::initialise();
        qen::Controls::initialise();
        qen::Scene::regInstance<game::Gear>();
        run("qen(game) = {(controls, {(left, {(keys, \"left\")}), (right, {(keys, \"right\")}),"
            " (jump, {(keys, \"up\")})})};");
        game::Actions::bind("controls");
        qen::Game::s_frametime = DT;
        writeBox("box.ms3d", 2.4f);
        // The outline of a 12-toothed gear over a box that holds it.
        run("qen(models) = {(gear12, {(filename, \"box.ms3d\"), (teeth, 12), (radius, 2.0), (bite, 0.4),"
            " (taper, 0.3)})};");
    }

    void TearDown() override {
        qen::Registry<qen::Scene>::destroyAll(qen::Scene::s_map);
        qen::Camera::finalise();
        qen::Instance::finalise();
        qen::Resource::finalise();
        qen::Game::s_frametime = 0;
        qen::cout.str("");
        m_scratch.reset();
        DatabaseTest::TearDown();
    }

    // A closed box reaching half to each side in x and y and 0.25 in z.
    static void writeBox(const std::string& path, float half) {
        testsupport::Ms3dWriter box;
        for (int i = 0; i < 8; ++i) {
            box.vertices.push_back({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? 0.25f : -0.25f});
        }
        const uint16_t faces[][3] = {{0, 1, 2}, {1, 3, 2}, {4, 6, 5}, {5, 6, 7}};
        testsupport::Ms3dGroup group;
        for (const auto& f : faces) {
            group.triangles.push_back(static_cast<uint16_t>(box.triangles.size()));
            box.triangles.push_back({{f[0], f[1], f[2]}});
        }
        box.groups.push_back(group);
        box.write(path);
    }

    // Loads a level whose sections are given as script text, makes it current and sets up its gears.
    qen::Scene* level(const std::string& gears, const std::string& player = "") {
        std::ofstream("level.tvs") << "current(instances) = {(gears, {" + gears + "})" +
                                          (player.empty() ? "" : ", (player, {(player, {" + player + "})})") + "};";
        qen::Scene* scene = qen::Scene::load(tulve::OID("level"), "level.tvs");
        qen::Scene::current(scene);
        for (const tulve::OID& name : qen::attributeKeys(section("gears"))) gear(name)->initialise();
        return scene;
    }

    static tulve::OID section(const char* name) {
        return tulve::QEN.Get(qen::ix::scenes).Get(qen::ix::cur).Get(qen::ix::instances).Get(tulve::OID(name));
    }
    static game::Gear* gear(const tulve::OID& name) { return qen::Instance::get<game::Gear>(name); }
    static game::Gear* gear(const char* name) { return gear(tulve::OID(name)); }
    static game::Player* player() { return qen::Instance::get<game::Player>(tulve::OID("player")); }

    // Runs n frames of the scene, the clock advancing as the game's would.
    static void frames(int n, game::Player* p = nullptr) {
        for (int i = 0; i < n; ++i) {
            qen::Game::s_time += DT;
            qen::Scene::current()->update();
            if (p) p->update();
        }
    }

    static void press(const char* key, bool down) {
        tulve::QEN.Get(qen::ix::keyboard).Get(qen::ix::keys).Set(tulve::OID(key), down ? tulve::True : tulve::False);
    }

    static std::string log() {
        const std::string text = qen::cout.str();
        qen::cout.str("");
        return text;
    }

private:
    std::optional<testsupport::ScratchFolder> m_scratch;
};

inline void expectNear(const qen::Vector2D& actual, const qen::Vector2D& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

} // namespace gametest
