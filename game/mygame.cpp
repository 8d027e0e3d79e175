#include "mygame.h"

#include <numbers>

#include "gear.h"
#include "names.h"
#include "objectdb/tulve.h"
#include "player.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/window/keyboard.h"
#include "src/world/camera.h"
#include "src/world/ilight.h"
#include "src/world/lighting.h"
#include "src/world/matrix.h"
#include "src/world/registry.h"
#include "src/world/scene.h"

using qen::Keyboard;
using qen::Vector3D;
using tulve::OID;
using tulve::QEN;

namespace game {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
// The camera stands this far in front of the plane of the gear the player stands on.
constexpr float CAMERA_DISTANCE = 5;
// How fast the camera closes on its target, a fraction a second.
constexpr float CAMERA_FOLLOW = 2;

OID instances() { return QEN.Get(qen::ix::scenes).Get(qen::ix::cur).Get(qen::ix::instances); }

} // namespace

MyGame::MyGame(const char* file) : Game(file, 0, nullptr) {}

Player* MyGame::player() { return qen::Instance::get<Player>(ix::player); }

void MyGame::initialise() {
    createIndices();
    qen::Scene::regInstance<Gear>();
    qen::DB::runScript("./scripts/models.tvs");
    qen::Scene::load(ix::level1, "./scripts/level1.tvs");
    qen::Scene::current(ix::level1);
    start();
    qen::Lighting::enabled(true);
    qen::Instance::load<qen::ILight>(ix::light0, "./scripts/light.tvs");
    QEN.Set(ix::g, instances().Get(Gear::location()));
    QEN.Set(ix::p, instances().Get(Player::location()).Get(ix::player));
    QEN.Set(ix::menu, tulve::True);
    qen::Camera::camera(0)->position(Vector3D(0, 0, CAMERA_DISTANCE));
    player()->update();
    m_cameraTarget = Vector3D(0, 0, CAMERA_DISTANCE);
}

void MyGame::start() {
    for (const OID& name : qen::attributeKeys(instances().Get(Gear::location()))) {
        qen::Instance::get<Gear>(name)->initialise();
    }
}

void MyGame::update() {
    const float dt = static_cast<float>(frameTime());
    if (qen::Scene* scene = qen::Scene::current()) scene->update();
    if (Keyboard::keyPressed(Keyboard::KEY_SPACE)) QEN.Set(ix::menu, tulve::False);
    if (!static_cast<bool>(QEN.Get(ix::menu))) {
        Player* p = player();
        p->update();
        follow(*p, dt);
    }
    if (Keyboard::keyPressed(Keyboard::KEY_ESCAPE)) quit();
}

// The camera closes on a point in front of the plane of the gear the player stands on.
void MyGame::follow(const Player& p, float dt) {
    if (const Gear* gear = p.cPlatform()) {
        const float turn = static_cast<float>(p.plane()) * PI / 2;
        qen::Matrix r;
        r.rotate(0, -turn, 0);
        const Vector3D front = r * Vector3D(0, 0, -CAMERA_DISTANCE);
        m_cameraTarget = gear->centre() + Vector3D(front.x, front.y, front.z);
        m_cameraYaw = turn - PI;
    }
    qen::Camera* camera = qen::Camera::camera(0);
    camera->position(Vector3D::lerp(camera->position(), m_cameraTarget, CAMERA_FOLLOW * dt));
    const float yaw = camera->angle().y;
    camera->angle(Vector3D(0, yaw + CAMERA_FOLLOW * dt * (m_cameraYaw - yaw), 0));
}

void MyGame::draw() {
    if (qen::Scene* scene = qen::Scene::current()) scene->draw();
    player()->draw();
}

} // namespace game
