#include "mygame.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "gear.h"
#include "names.h"
#include "objectdb/tulve.h"
#include "player.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/model/model.h"
#include "src/input/keyboard.h"
#include "src/render/camera.h"
#include "src/world/ilight.h"
#include "src/world/lighting.h"
#include "src/world/registry.h"
#include "src/world/scene.h"

using qen::Keyboard;
using qen::Vector3D;
using tulve::OID;
using tulve::QEN;

namespace game {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
// The camera stands this far from the player, out from the plane, and this far above it.
constexpr float CAMERA_DISTANCE = 9;
constexpr float CAMERA_RISE = 1.6f;
// The point framed: above the player's feet and ahead of it, so the next gear shows.
constexpr float FOCUS_RISE = 1.2f;
constexpr float FOCUS_AHEAD = 1.5f;
// How quickly the camera closes on its target and turns to its yaw, a rate a second.
constexpr float CAMERA_FOLLOW = 4;
constexpr float CAMERA_TURN = 3;
// Seconds the finish shows before the menu comes back.
constexpr float FINISH_PAUSE = 4;
// The player dies this far below the lowest gear's centre.
constexpr float FALL_DEPTH = 8;

OID instances() { return QEN.Get(qen::ix::scenes).Get(qen::ix::cur).Get(qen::ix::instances); }

// The part of the way to a target covered in dt at the given rate, the same at any frame rate.
float eased(float rate, float dt) { return 1 - std::exp(-rate * dt); }

// Starts one of the level's sounds again from its beginning, where the listener is, so that
// distance does not soften it.
void sound(const OID& name) {
    const OID object = instances().Get(qen::ix::sounds).Get(name);
    if (object == tulve::Null) return;
    const Vector3D at = qen::Camera::camera(0)->position();
    object.Set(qen::ix::x, OID(at.x));
    object.Set(qen::ix::y, OID(at.y));
    object.Set(qen::ix::z, OID(at.z));
    object.Set(qen::ix::playing, tulve::False);
    object.Set(qen::ix::playing, tulve::True);
}

const char* const MODELS = "./scripts/models.tvs";
const char* const SCREENS = "./scripts/screens.tvs";
const char* const LEVEL = "./scripts/level1.tvs";
const char* const LIGHT = "./scripts/light.tvs";

} // namespace

MyGame::MyGame(const char* file) : Game(file, 0, nullptr), m_startup(file) {}

Player* MyGame::player() { return qen::Instance::get<Player>(ix::player); }

void MyGame::initialise() {
    createIndices();
    if (!scriptsReadable()) return;
    qen::Scene::regInstance<Gear>();
    if (qen::DB::runScript(MODELS) != 0) return void(dataFault(MODELS, "has errors"));
    if (!modelsLoaded()) return;
    if (qen::DB::runScript(SCREENS) != 0) return void(dataFault(SCREENS, "has errors"));
    qen::Scene::load(ix::level1, LEVEL);
    qen::Scene::current(ix::level1);
    if (!levelComplete()) return;
    start();
    qen::Lighting::enabled(true);
    m_light = qen::Instance::load<qen::ILight>(ix::light0, LIGHT);
    QEN.Set(ix::g, instances().Get(Gear::location()));
    QEN.Set(ix::p, instances().Get(Player::location()).Get(ix::player));
    QEN.Set(ix::menu, tulve::True);
    player()->update();
    follow(*player(), 0, true);
}

// The start-up script has run by now, but a script that cannot be opened runs as empty text.
bool MyGame::scriptsReadable() {
    for (const std::string& script : {m_startup, std::string(MODELS), std::string(SCREENS), std::string(LEVEL), std::string(LIGHT)}) {
        if (!std::ifstream(script)) return dataFault(script, "cannot be read");
    }
    return true;
}

// A model the loaders could make nothing of has no meshes.
bool MyGame::modelsLoaded() {
    for (const OID& name : qen::attributeKeys(QEN.Get(qen::ix::models))) {
        const qen::Model* model = qen::Resource::get<qen::Model>(name);
        if (!model || model->meshes() == 0) {
            const OID file = QEN.Get(qen::ix::models).Get(name).Get(qen::ix::filename);
            return dataFault(file == tulve::Null ? MODELS : static_cast<const char*>(tulve::tstring(file)),
                             "is not a model the game can load");
        }
    }
    return true;
}

bool MyGame::levelComplete() {
    if (!player()) return dataFault(LEVEL, "has no player");
    const std::vector<OID> gears = qen::attributeKeys(instances().Get(Gear::location()));
    if (gears.empty()) return dataFault(LEVEL, "has no gears");
    for (const OID& name : gears) {
        if (!qen::Instance::get<Gear>(name)) return dataFault(LEVEL, "has a gear without a model");
    }
    return true;
}

bool MyGame::dataFault(const std::string& file, const std::string& what) {
    m_dataError = file + ": " + what;
    fail();
    return false;
}

void MyGame::start() {
    float lowest = 0;
    for (const OID& name : qen::attributeKeys(instances().Get(Gear::location()))) {
        Gear* gear = qen::Instance::get<Gear>(name);
        gear->initialise();
        lowest = std::min(lowest, gear->position().y);
    }
    if (Player* p = player()) p->floor(lowest - FALL_DEPTH);
}

void MyGame::update() {
    const float dt = static_cast<float>(frameTime());
    if (qen::Scene* scene = qen::Scene::current()) scene->update();
    const bool space = Keyboard::keyPressed(Keyboard::KEY_SPACE);
    const bool spacePressed = space && !m_spaceWasDown;
    m_spaceWasDown = space;
    Player* p = player();
    switch (m_stage) {
    case Stage::MENU:
        if (!spacePressed) break;
        m_stage = Stage::PLAYING;
        m_playTime = 0;
        m_deaths = 0;
        QEN.Set(ix::menu, tulve::False);
        break;
    case Stage::PLAYING:
        play(dt);
        break;
    case Stage::FINISHED:
        m_finishLeft -= dt;
        if (m_finishLeft <= 0 || spacePressed) backToMenu();
        break;
    }
    follow(*p, dt, false);
    lightFromCamera();
    if (Keyboard::keyPressed(Keyboard::KEY_ESCAPE)) quit();
}

void MyGame::play(float dt) {
    Player* p = player();
    p->update();
    m_playTime += dt;
    hear(p->takeEvents());
    const Gear* on = p->cPlatform();
    if (!on || !on->goal()) return;
    m_stage = Stage::FINISHED;
    m_finishLeft = FINISH_PAUSE;
}

void MyGame::hear(int events) {
    if (events & Player::JUMPED) sound(ix::jump);
    if (events & Player::LANDED) sound(ix::land);
    if (events & Player::DIED) {
        sound(ix::death);
        ++m_deaths;
    }
}

void MyGame::backToMenu() {
    m_stage = Stage::MENU;
    QEN.Set(ix::menu, tulve::True);
    player()->restart();
    follow(*player(), 0, true);
}

// Looking from outside the square: plane 0 from +z, and a quarter turn to the right at each corner.
float MyGame::planeYaw(int plane) { return -static_cast<float>(plane) * PI / 2; }

// The camera orbits the point it frames at a fixed distance: turning at a corner swings it round
// the player through the open space outside the square, never through the gears inside it.
void MyGame::follow(const Player& p, float dt, bool jump) {
    const float yaw = planeYaw(p.plane());
    const Vector3D right(std::cos(yaw), 0, std::sin(yaw));
    const Vector3D focus = p.position() + Vector3D(0, FOCUS_RISE, 0) + right * (FOCUS_AHEAD * static_cast<float>(p.direction()));
    if (jump) {
        m_cameraTarget = focus;
        m_cameraYaw = yaw;
    } else if (!p.dying()) {
        m_cameraTarget = m_cameraTarget + (focus - m_cameraTarget) * eased(CAMERA_FOLLOW, dt);
        m_cameraYaw += std::remainder(yaw - m_cameraYaw, 2 * PI) * eased(CAMERA_TURN, dt);
    }
    const Vector3D forward(std::sin(m_cameraYaw), 0, -std::cos(m_cameraYaw));
    qen::Camera* camera = qen::Camera::camera(0);
    camera->position(m_cameraTarget - forward * CAMERA_DISTANCE + Vector3D(0, CAMERA_RISE, 0));
    camera->angle(Vector3D(std::atan2(CAMERA_RISE, CAMERA_DISTANCE), m_cameraYaw, 0));
}

// The light comes from over the camera's shoulder, so whichever plane is in view is lit.
void MyGame::lightFromCamera() const {
    if (!m_light) return;
    const Vector3D back(-std::sin(m_cameraYaw), 0, std::cos(m_cameraYaw));
    const Vector3D right(std::cos(m_cameraYaw), 0, std::sin(m_cameraYaw));
    m_light->position(back * 0.8f + right * 0.3f + Vector3D(0, 1, 0));
}

void MyGame::draw() {
    if (qen::Scene* scene = qen::Scene::current()) scene->draw();
    Player* p = player();
    p->draw();
    switch (m_stage) {
    case Stage::MENU:
        m_screens.menu();
        break;
    case Stage::PLAYING:
        if (p->dying()) m_screens.death();
        m_screens.status(m_playTime, m_deaths);
        break;
    case Stage::FINISHED:
        m_screens.finish(m_playTime, m_deaths);
        break;
    }
}

} // namespace game
