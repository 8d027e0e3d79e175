#include "mygame.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "actions.h"
#include "gear.h"
#include "names.h"
#include "objectdb/tulve.h"
#include "player.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/model/model.h"
#include "src/render/camera.h"
#include "src/window/window.h"
#include "src/world/ilight.h"
#include "src/world/lighting.h"
#include "src/world/registry.h"
#include "src/world/scene.h"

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
// Seconds the finish shows before the start screen comes back.
constexpr float FINISH_PAUSE = 4;
// The player dies this far below the lowest gear's centre.
constexpr float FALL_DEPTH = 8;
// A volume setting moves by this much a press.
constexpr float VOLUME_STEP = 0.1f;

OID instances() { return QEN.Get(qen::ix::scenes).Get(qen::ix::cur).Get(qen::ix::instances); }
OID levelList() { return QEN.Get(ix::game).Get(qen::ix::levels); }

// The part of the way to a target covered in dt at the given rate, the same at any frame rate.
float eased(float rate, float dt) { return 1 - std::exp(-rate * dt); }

// Starts one of the level's sounds again from its beginning, where the listener is, so that
// distance does not soften it, as loud as the settings say.
void sound(const OID& name) {
    const OID object = instances().Get(qen::ix::sounds).Get(name);
    if (object == tulve::Null) return;
    const Vector3D at = qen::Camera::camera(0)->position();
    object.Set(qen::ix::x, OID(at.x));
    object.Set(qen::ix::y, OID(at.y));
    object.Set(qen::ix::z, OID(at.z));
    object.Set(qen::ix::volume, OID(Profile::sound()));
    object.Set(qen::ix::playing, tulve::False);
    object.Set(qen::ix::playing, tulve::True);
}

const char* const MODELS = "./scripts/models.tvs";
const char* const SCREENS = "./scripts/screens.tvs";
const char* const LEVELS = "./scripts/levels.tvs";
const char* const SOUNDS = "./scripts/sounds.tvs";
const char* const CONTROLS = "./scripts/controls.tvs";
const char* const LIGHT = "./scripts/light.tvs";

} // namespace

MyGame::MyGame(const char* file, int level) : Game(file, 0, nullptr), m_startLevel(level), m_startup(file) {}

Player* MyGame::player() { return qen::Instance::get<Player>(ix::player); }

void MyGame::initialise() {
    createIndices();
    // Without a window there is nothing to play on.
    if (!qen::GameWindow::exists()) {
        failWith(qen::GameWindow::failure());
        return;
    }
    if (!scriptsReadable()) return;
    qen::Scene::regInstance<Gear>();
    if (qen::DB::runScript(MODELS) != 0) return void(dataFault(MODELS, "has errors"));
    if (!modelsLoaded()) return;
    if (qen::DB::runScript(SCREENS) != 0) return void(dataFault(SCREENS, "has errors"));
    if (qen::DB::runScript(LEVELS) != 0) return void(dataFault(LEVELS, "has errors"));
    if (levels() == 0) {
        dataFault(LEVELS, "lists no levels");
        return;
    }
    for (int n = 1; n <= levels(); ++n) {
        const std::string file = levelText(n, ix::file);
        if (!std::ifstream(file)) {
            dataFault(file.empty() ? LEVELS : file, file.empty() ? "gives a level no file" : "cannot be read");
            return;
        }
    }
    if (m_startLevel > levels()) {
        failWith("there is no level " + std::to_string(m_startLevel) + ": the levels are 1 to " + std::to_string(levels()));
        return;
    }
    if (qen::DB::runScript(CONTROLS) != 0) return void(dataFault(CONTROLS, "has errors"));
    // The player's own controls: what its errors spoil keeps the data folder's.
    const std::string own = Profile::file("controls.tvs");
    const bool owned = !own.empty() && std::filesystem::is_regular_file(own);
    if (owned) qen::DB::runScript(own.c_str());
    Actions::bind(owned ? own.c_str() : CONTROLS);
    Profile::load();
    Profile::apply();
    qen::Lighting::enabled(true);
    // The start screen shows the level to play next: the last that is open.
    m_level = m_startLevel;
    for (int n = 1; m_level == 0; ++n) {
        if (n == levels() || !open(n + 1)) m_level = n;
    }
    if (!loadLevel(m_level)) return;
    if (m_startLevel > 0) playLevel();
}

// The start-up script has run by now, but a script that cannot be opened runs as empty text.
bool MyGame::scriptsReadable() {
    for (const std::string& script : {m_startup, std::string(MODELS), std::string(SCREENS), std::string(LEVELS),
                                      std::string(SOUNDS), std::string(CONTROLS), std::string(LIGHT)}) {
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

bool MyGame::levelComplete(const std::string& file) {
    if (!player()) return dataFault(file, "has no player");
    const std::vector<OID> gears = qen::attributeKeys(instances().Get(Gear::location()));
    if (gears.empty()) return dataFault(file, "has no gears");
    for (const OID& name : gears) {
        if (!qen::Instance::get<Gear>(name)) return dataFault(file, "has a gear without a model");
    }
    return true;
}

bool MyGame::dataFault(const std::string& file, const std::string& what) { return failWith(file + ": " + what); }

bool MyGame::failWith(const std::string& line) {
    m_failure = line;
    fail();
    return false;
}

int MyGame::levels() const { return static_cast<int>(qen::attributeKeys(levelList()).size()); }

std::string MyGame::levelText(int n, const OID& key) const {
    const OID text = levelList().Get(OID(n)).Get(key);
    return text == tulve::Null ? std::string() : tulve::tstring(text).str();
}

bool MyGame::open(int n) const { return n == 1 || Profile::record(n - 1).kept; }

// Levels -----------------------------------------------------------------------

bool MyGame::loadLevel(int n) {
    const std::string file = levelText(n, ix::file);
    const OID scene(("level" + std::to_string(n)).c_str());
    // Loaded again each time, so that its gears start where the level puts them.
    qen::Scene::load(scene, file.c_str());
    qen::Scene::load(scene, SOUNDS);
    qen::Scene::current(scene);
    if (!levelComplete(file)) return false;
    m_level = n;
    start();
    m_light = qen::Instance::load<qen::ILight>(ix::light0, LIGHT);
    QEN.Set(ix::g, instances().Get(Gear::location()));
    QEN.Set(ix::p, instances().Get(Player::location()).Get(ix::player));
    QEN.Set(ix::menu, tulve::True);
    m_stage = Stage::MENU;
    player()->update();
    follow(*player(), 0, true);
    return true;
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

void MyGame::playLevel() {
    m_stage = Stage::PLAYING;
    m_playTime = 0;
    m_deaths = 0;
    QEN.Set(ix::menu, tulve::False);
    Actions::settle();
}

void MyGame::restartLevel() {
    if (loadLevel(m_level)) playLevel();
}

void MyGame::backToMenu() {
    if (!loadLevel(m_unlocked > 0 ? m_unlocked : m_level)) return;
    m_unlocked = 0;
    m_menuChosen = 0;
    Actions::settle();
}

// A frame -------------------------------------------------------------------------

void MyGame::update() {
    const float dt = static_cast<float>(frameTime());
    Actions::update();
    // A pause holds the whole level still.
    if (m_stage != Stage::PAUSED) {
        if (qen::Scene* scene = qen::Scene::current()) scene->update();
    }
    switch (m_stage) {
    case Stage::MENU:
        onMenu();
        break;
    case Stage::SETTINGS:
        onSettings();
        break;
    case Stage::PLAYING:
        if (Actions::pressed(Actions::PAUSE)) {
            m_stage = Stage::PAUSED;
            m_pauseChosen = 0;
        } else if (Actions::pressed(Actions::RESTART)) {
            restartLevel();
        } else {
            play(dt);
        }
        break;
    case Stage::PAUSED:
        onPause();
        break;
    case Stage::FINISHED:
        m_finishLeft -= dt;
        if (m_finishLeft <= 0 || Actions::pressed(Actions::CONFIRM)) backToMenu();
        break;
    }
    if (!m_failure.empty()) return;
    if (m_stage != Stage::PAUSED) follow(*player(), dt, false);
    lightFromCamera();
}

void MyGame::choose(int& chosen, int entries) {
    if (Actions::pressed(Actions::UP)) chosen = (chosen + entries - 1) % entries;
    if (Actions::pressed(Actions::DOWN)) chosen = (chosen + 1) % entries;
}

void MyGame::onMenu() {
    if (Actions::pressed(Actions::PAUSE)) {
        quit();
        return;
    }
    choose(m_menuChosen, Screens::MENU_ENTRIES);
    // Left and right go round the levels that are open.
    const int way = Actions::pressed(Actions::RIGHT) ? 1 : Actions::pressed(Actions::LEFT) ? -1 : 0;
    if (way != 0) {
        int n = m_level;
        do n = (n - 1 + way + levels()) % levels() + 1;
        while (!open(n));
        if (n != m_level && !loadLevel(n)) return;
    }
    if (!Actions::pressed(Actions::CONFIRM)) return;
    switch (m_menuChosen) {
    case 0:
        playLevel();
        break;
    case 1:
        m_stage = Stage::SETTINGS;
        m_settingsChosen = 0;
        break;
    default:
        quit();
    }
}

void MyGame::onSettings() {
    enum { MUSIC, SOUND, FULL_SCREEN, BACK };
    if (Actions::pressed(Actions::PAUSE) || (m_settingsChosen == BACK && Actions::pressed(Actions::CONFIRM))) {
        m_stage = Stage::MENU;
        return;
    }
    choose(m_settingsChosen, Screens::SETTINGS_ENTRIES);
    const int way = Actions::pressed(Actions::RIGHT) ? 1 : Actions::pressed(Actions::LEFT) ? -1 : 0;
    const bool toggle = way != 0 || Actions::pressed(Actions::CONFIRM);
    const float step = static_cast<float>(way) * VOLUME_STEP;
    switch (m_settingsChosen) {
    case MUSIC:
        if (way == 0) return;
        Profile::music(Profile::music() + step);
        break;
    case SOUND:
        if (way == 0) return;
        Profile::sound(Profile::sound() + step);
        sound(ix::jump); // heard as loud as it now is
        break;
    case FULL_SCREEN:
        if (!toggle) return;
        Profile::fullScreen(!Profile::fullScreen());
        Profile::apply();
        // A display that has no such mode leaves the window as it was.
        Profile::fullScreen(QEN.Get(qen::ix::window).Get(qen::ix::fullscreen).toBool());
        break;
    default:
        return;
    }
    Profile::apply();
    Profile::save();
}

void MyGame::onPause() {
    enum { RESUME, RESTART, MENU };
    if (Actions::pressed(Actions::PAUSE)) {
        m_stage = Stage::PLAYING;
        return;
    }
    choose(m_pauseChosen, Screens::PAUSE_ENTRIES);
    if (!Actions::pressed(Actions::CONFIRM)) return;
    switch (m_pauseChosen) {
    case RESUME:
        m_stage = Stage::PLAYING;
        Actions::settle();
        break;
    case RESTART:
        restartLevel();
        break;
    default:
        backToMenu();
    }
}

void MyGame::play(float dt) {
    Player* p = player();
    p->update();
    m_playTime += dt;
    hear(p->takeEvents());
    const Gear* on = p->cPlatform();
    if (on && on->goal()) finishLevel();
}

void MyGame::finishLevel() {
    m_stage = Stage::FINISHED;
    m_finishLeft = FINISH_PAUSE;
    sound(ix::finish);
    const bool wasOpen = m_level < levels() && open(m_level + 1);
    m_before = Profile::finished(m_level, m_playTime, m_deaths);
    m_unlocked = m_level < levels() && !wasOpen ? m_level + 1 : 0;
}

void MyGame::hear(int events) {
    if (events & Player::JUMPED) sound(ix::jump);
    if (events & Player::LANDED) sound(ix::land);
    if (events & Player::DIED) {
        sound(ix::death);
        ++m_deaths;
    }
    // Back at the checkpoint: the camera cuts there rather than flying back across the level.
    if (events & Player::RESPAWNED) follow(*player(), 0, true);
}

// The camera --------------------------------------------------------------------------

// Looking from outside the square: plane 0 from +z, and a quarter turn to the right at each corner.
float MyGame::planeYaw(int plane) { return -static_cast<float>(plane) * PI / 2; }

// The camera orbits the point it frames at a fixed distance: turning at a corner swings it round
// the player through the open space outside the square, never through the gears inside it.
void MyGame::follow(const Player& p, float dt, bool cut) {
    const float yaw = planeYaw(p.plane());
    const Vector3D right(std::cos(yaw), 0, std::sin(yaw));
    const Vector3D focus = p.shown() + Vector3D(0, FOCUS_RISE, 0) + right * (FOCUS_AHEAD * static_cast<float>(p.direction()));
    if (cut) {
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
    if (!m_failure.empty()) return;
    if (qen::Scene* scene = qen::Scene::current()) scene->draw();
    Player* p = player();
    p->draw();
    switch (m_stage) {
    case Stage::MENU:
        m_screens.menu(m_level, levelText(m_level, qen::ix::name), levels() > 1 && open(2), Profile::record(m_level),
                       m_menuChosen);
        break;
    case Stage::SETTINGS:
        m_screens.settings(Profile::music(), Profile::sound(), Profile::fullScreen(), m_settingsChosen);
        break;
    case Stage::PLAYING:
        if (p->dying()) m_screens.death();
        m_screens.status(m_level, m_playTime, m_deaths);
        break;
    case Stage::PAUSED:
        m_screens.status(m_level, m_playTime, m_deaths);
        m_screens.pause(m_pauseChosen);
        break;
    case Stage::FINISHED:
        m_screens.finish(m_playTime, m_deaths, m_before, m_unlocked);
        break;
    }
}

} // namespace game
