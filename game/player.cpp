#include "player.h"

#include <cmath>
#include <numbers>
#include <string>

#include "gear.h"
#include "names.h"
#include "objectdb/definition.h"
#include "src/core/game.h"
#include "src/core/log.h"
#include "src/window/keyboard.h"
#include "src/world/camera.h"
#include "src/world/collision.h"
#include "src/world/scene.h"

using qen::Keyboard;
using qen::Vector2D;
using qen::Vector3D;
using tulve::OID;

namespace game {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
// Horizontal acceleration of a run, units a second squared.
constexpr float RUN_PUSH = 50;
constexpr int MAX_HITS = 10;
// A jump takes off once its wind-up has played this many frames.
constexpr float TAKE_OFF_FRAME = 0.8f;
// The player dies this far below the camera.
constexpr float FALL_LIMIT = 5;

// Planes 0 and 1 see the world's axis against the plane frame's x.
bool mirrored(int plane) { return plane == 0 || plane == 1; }
bool alongZ(int plane) { return plane % 2 == 1; }

} // namespace

Player::Player(const OID& object) : IModel(object) {
    m_oid.Define(OID(NOTIFY_JUMPHEIGHT), new tulve::Definition(m_id(ix::jumpHeight)));
    m_oid.Define(OID(NOTIFY_GRAVITY), new tulve::Definition(m_id(ix::gravity)));
    setup();
}

void Player::OnTrigger(const OID& object, const OID& key, const OID& oldValue, const OID& newValue) {
    IModel::OnTrigger(object, key, oldValue, newValue);
    if (key == OID(NOTIFY_JUMPHEIGHT) || key == OID(NOTIFY_GRAVITY)) setJumpVelocity();
}

// Attributes -----------------------------------------------------------------

float Player::jumpHeight() const { return static_cast<float>(get(ix::jumpHeight)); }
float Player::gravity() const { return static_cast<float>(get(ix::gravity)); }
void Player::setJumpVelocity() { m_jumpVelocity = std::sqrt(gravity() * 2 * jumpHeight()); }
int Player::plane() const { return static_cast<int>(get(ix::plane)); }
void Player::plane(int value) const { set(ix::plane, OID(value)); }

Vector2D Player::pos() const {
    const Vector3D p = position();
    return alongZ(plane()) ? Vector2D(p.z, p.y) : Vector2D(p.x, p.y);
}

void Player::pos(const Vector2D& p) const {
    Vector3D at = position();
    const bool standing = m_onPlatform && m_platform;
    if (alongZ(plane())) {
        at.z = p.x;
        if (standing) at.x = m_platform->position().x;
    } else {
        at.x = p.x;
        if (standing) at.z = m_platform->position().z;
    }
    at.y = p.y;
    position(at);
}

// Animations -----------------------------------------------------------------

const Player::Move Player::IDLE{ix::ridle, ix::lidle};
const Player::Move Player::START{ix::rstart, ix::lstart};
const Player::Move Player::RUN{ix::rrun, ix::lrun};
const Player::Move Player::JUMP{ix::rjump, ix::ljump};
const Player::Move Player::TURN{ix::turnright, ix::turnleft};

void Player::play(const Move& move) const { play(m_direction, move); }

void Player::play(int dir, const Move& move) const {
    const OID& wanted = move.facing(dir);
    // Setting the same name again would restart it.
    if (animation() != wanted) animation(wanted);
}

bool Player::playing(int dir, const Move& move) const { return animation() == move.facing(dir); }

void Player::jump() {
    play(JUMP);
    m_jumping = true;
    m_canMove = false;
}

void Player::stop() {
    if (m_onPlatform && m_canMove) play(IDLE);
}

void Player::goLeft() { go(-1); }
void Player::goRight() { go(1); }

void Player::go(int dir) {
    if (!m_onPlatform) {
        m_direction = dir;
        return;
    }
    if (m_direction != dir && m_canMove) {
        animation(TURN.facing(dir));
        m_direction = dir;
        m_canMove = false;
        return;
    }
    // The turn plays until it hands over to the idle animation of the new direction.
    if (!m_canMove && !playing(dir, IDLE)) return;
    m_canMove = true;
    if (!playing(dir, RUN)) play(dir, START);
}

void Player::die() {
    position(Vector3D(0, 1.5f, 0));
    m_onPlatform = false;
    m_velocity = Vector2D(0, 0);
}

// A frame --------------------------------------------------------------------

void Player::update() {
    const float dt = static_cast<float>(qen::Game::frameTime());
    angle(Vector3D(0, static_cast<float>(plane() + 2) * PI / 2, 0));
    if (m_onPlatform && m_canMove && Keyboard::keyPressed(Keyboard::KEY_UP)) jump();
    if (m_jumping && frame() > TAKE_OFF_FRAME) takeOff();
    const float push = run(dt);
    if (m_onPlatform && m_platform) pos(m_platform->playerPos(platformAngle(), platformDistance()));

    const float g = gravity();
    m_velocity.y -= g * dt;
    Vector2D d((m_velocity.x + push) * dt, m_velocity.y * dt - g * dt * dt / 2);
    if (mirrored(plane())) d.x = -d.x;
    const int landed = land(d);
    if (landed > 1) qen::cout << "Multiple collisions\n";
    if (landed == 0 && !m_onPlatform) pos(pos() + d);

    const qen::Camera* camera = qen::Camera::camera(0);
    if (camera && camera->position().y - FALL_LIMIT > position().y) die();
    IModel::update();
}

void Player::takeOff() {
    m_velocity.y = m_jumpVelocity;
    if (m_onPlatform && m_platform) {
        const Vector2D at = pos();
        Vector2D carried = m_platform->velocityAt(Vector3D(at.x, at.y, 0));
        if (mirrored(plane())) carried.x = -carried.x;
        m_velocity = m_velocity + carried;
    }
    m_jumping = false;
    m_canMove = true;
    m_onPlatform = false;
}

float Player::run(float dt) {
    if (Keyboard::keyPressed(Keyboard::KEY_LEFT)) {
        goLeft();
        if (!m_canMove) return 0;
        if (m_velocity.x > 0) m_velocity.x = 0;
        return -RUN_PUSH * dt;
    }
    if (Keyboard::keyPressed(Keyboard::KEY_RIGHT)) {
        goRight();
        if (!m_canMove) return 0;
        if (m_velocity.x < 0) m_velocity.x = 0;
        return RUN_PUSH * dt;
    }
    stop();
    if (m_onPlatform) m_velocity.x = 0;
    return 0;
}

int Player::land(const Vector2D& d) {
    qen::Scene* scene = qen::Scene::current();
    if (!scene) return 0;
    Vector3D probe = position();
    probe.y += d.y;
    switch (plane()) {
    case 0: probe.x -= d.x; break;
    case 1: probe.z -= d.x; break;
    case 2: probe.x += d.x; break;
    default: probe.z += d.x; break;
    }
    qen::Collision hits[MAX_HITS];
    const int count = scene->colliding(this, probe, hits, MAX_HITS);
    int landed = 0;
    for (int i = 0; i < count; ++i) {
        if (hits[i].other->get(ix::type) != ix::platform) continue;
        Gear* gear = dynamic_cast<Gear*>(hits[i].other);
        if (gear && usePlatform(gear, d)) ++landed;
    }
    return landed;
}

bool Player::usePlatform(Gear* gear, const Vector2D& d) {
    gear->resetDebugTip();
    Vector2D here = pos();
    if (gear->plane() != plane()) here.x = alongZ(gear->plane()) ? position().z : position().x;
    Vector2D to = here + d * 3;
    const Vector2D from = here - d * 6;
    Vector2D tangent(0, 0);
    if (!gear->intersect(from, to, tangent)) {
        if (!m_onPlatform || m_platform != gear) return false;
        // Standing on this gear: is there still ground just below?
        to = Vector2D(here.x, here.y - 0.1f);
        if (!gear->intersect(Vector2D(here.x, here.y + 0.1f), to, tangent)) {
            m_onPlatform = false;
            return false;
        }
    }
    gear->velocityAt(Vector3D(pos().x, pos().y, 0));
    const Vector2D t = tangent.normalise();
    to = to + t * (d.length() * t.dot(d.normalise()));
    gear->intersect(from, to, tangent);

    plane(gear->plane());
    pos(to);
    m_velocity.y = 0;
    m_onPlatform = true;
    const Vector2D c = gear->centre2D();
    m_platformAngle = std::atan2(to.y - c.y, to.x - c.x) + PI / 2 - gear->rotation();
    m_platformDistance = (to - c).length();
    m_platform = gear;
    return true;
}

} // namespace game
