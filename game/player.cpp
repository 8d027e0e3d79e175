/*
 * Drives the character each frame from the run and jump actions. It moves in a 2D frame whose
 * first axis is world z on odd planes and world x on even ones, with y up. update either counts
 * down a death, or eases the shown position, starts or finishes a jump, and then walks along the
 * gear stood on or flies under gravity. Flying gathers the gears the step entered and either lands
 * on each or is pushed out of it. Landing in a new plane makes that gear the checkpoint that
 * respawn returns to. Events collect as bits in m_events until takeEvents hands them out and
 * clears them.
 */
#include "player.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "actions.h"
#include "gear.h"
#include "names.h"
#include "objectdb/definition.h"
#include "src/engine/game.h"
#include "src/core/log.h"
#include "src/world/collision.h"
#include "src/world/scene.h"

using qen::Vector2D;
using qen::Vector3D;
using tulve::OID;

namespace game {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr int MAX_HITS = 10;
// A jump takes off once its wind-up has played this many frames.
constexpr float TAKE_OFF_FRAME = 0.8f;
// Units a second a run covers when the level does not say.
constexpr float RUN_SPEED = 3;
// How far outside a tread a push leaves the player, so the next step starts outside it.
constexpr float CLEARANCE = 0.01f;
// A player rising at most this much faster than the tread under it still lands on it.
constexpr float LANDING_RISE = 0.5f;
// A respawning player starts this far above the checkpoint gear's tread.
constexpr float RESPAWN_DROP = 0.3f;

// Seen from the open side of planes 1 and 2, the screen's right runs against the frame's first axis.
bool mirrored(int plane) { return plane == 1 || plane == 2; }
bool alongZ(int plane) { return plane % 2 == 1; }

// An angle brought into -pi..pi.
float wrapped(float a) { return std::remainder(a, 2 * PI); }

} // namespace

// Each Move holds references to the ix variables, not copies, so it reads whatever createIndices
// gives those names later.
const Player::Move Player::IDLE{ix::ridle, ix::lidle};
const Player::Move Player::START{ix::rstart, ix::lstart};
const Player::Move Player::RUN{ix::rrun, ix::lrun};
const Player::Move Player::JUMP{ix::rjump, ix::ljump};
const Player::Move Player::TURN{ix::turnright, ix::turnleft};

// The place and plane the level gives are kept before anything moves the player, so restart, and
// respawn without a checkpoint, return there.
Player::Player(const OID& object) : IModel(object) {
    m_oid.Define(OID(NOTIFY_JUMPHEIGHT), new tulve::Definition(m_id(ix::jumpHeight)));
    m_oid.Define(OID(NOTIFY_GRAVITY), new tulve::Definition(m_id(ix::gravity)));
    m_start = position();
    m_startPlane = plane();
    setup();
}

// The base handles the trigger first; a change to either jump attribute then recomputes the
// take-off speed.
void Player::OnTrigger(const OID& object, const OID& key, const OID& oldValue, const OID& newValue) {
    IModel::OnTrigger(object, key, oldValue, newValue);
    if (key == OID(NOTIFY_JUMPHEIGHT) || key == OID(NOTIFY_GRAVITY)) setJumpVelocity();
}

// Attributes -----------------------------------------------------------------

float Player::jumpHeight() const { return static_cast<float>(get(ix::jumpHeight)); }
float Player::gravity() const { return static_cast<float>(get(ix::gravity)); }
// Take-off speed from v² = 2gh: for example, gravity 20 and jumpHeight 1.6 give sqrt(64) = 8.
void Player::setJumpVelocity() { m_jumpVelocity = std::sqrt(gravity() * 2 * jumpHeight()); }
int Player::plane() const { return static_cast<int>(get(ix::plane)); }
void Player::plane(int value) const { set(ix::plane, OID(value)); }

float Player::runSpeed() const {
    const OID speed = get(ix::runSpeed);
    return speed == tulve::Null ? RUN_SPEED : static_cast<float>(speed);
}

Vector2D Player::pos() const {
    const Vector3D p = position();
    return alongZ(plane()) ? Vector2D(p.z, p.y) : Vector2D(p.x, p.y);
}

// Only the plane's own axis and y come from p. While standing on a gear, the other world axis is
// copied from the gear, so the player stays in the gear's plane.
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

// Writes into the gear's plane axis rather than the player's, so a push from a gear in the other
// plane moves the player along that gear's frame.
void Player::place(const Gear& gear, const Vector2D& p) const {
    Vector3D at = position();
    (alongZ(gear.plane()) ? at.z : at.x) = p.x;
    at.y = p.y;
    position(at);
}

int Player::takeEvents() {
    const int events = m_events;
    m_events = 0;
    return events;
}

// Animations -----------------------------------------------------------------

void Player::play(const Move& move) const { play(m_direction, move); }

void Player::play(int dir, const Move& move) const {
    const OID& wanted = move.facing(dir);
    // Setting the same name again would restart it.
    if (animation() != wanted) animation(wanted);
}

bool Player::playing(int dir, const Move& move) const { return animation() == move.facing(dir); }

// m_canMove stays false through the wind-up, so stop cannot swap the jump for idle and the jump
// key cannot start it again; takeOff clears it.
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

// In the air, or while winding up a jump, only the facing changes and no animation starts.
void Player::go(int dir) {
    if (!m_onPlatform || m_jumping) {
        m_direction = dir;
        return;
    }
    if (m_direction != dir) {
        m_direction = dir;
        animation(TURN.facing(dir));
        return;
    }
    // The turn plays out while the player runs, then hands over to the start of the run.
    if (playing(dir, TURN)) return;
    if (!playing(dir, RUN)) play(dir, START);
}

// A second call during the pause returns at once, so neither the timer nor the DIED bit is
// renewed.
void Player::die() {
    if (dying()) return;
    m_deathTime = DEATH_PAUSE;
    m_onPlatform = false;
    m_jumping = false;
    m_velocity = Vector2D(0, 0);
    m_events |= DIED;
}

void Player::restart() {
    m_checkpoint = nullptr;
    respawn();
}

// All motion, jump state and easing shift are cleared, so nothing from before the death carries
// over; the player faces right.
void Player::respawn() {
    m_deathTime = 0;
    m_onPlatform = false;
    m_platform = nullptr;
    m_jumping = false;
    m_canMove = true;
    m_velocity = Vector2D(0, 0);
    m_shift = Vector3D(0, 0, 0);
    m_direction = 1;
    if (m_checkpoint) {
        const Gear& gear = *m_checkpoint;
        // Angle PI is straight up in the gears' angle convention. A tread 1.5 from the centre at
        // the top therefore puts the player 1.8 above the centre.
        const Vector2D top = gear.centre2D() + Vector2D(0, gear.surfaceAt(PI) + RESPAWN_DROP);
        const Vector3D at = gear.position();
        plane(gear.plane());
        position(alongZ(gear.plane()) ? Vector3D(at.x, top.y, top.x) : Vector3D(top.x, top.y, at.z));
    } else {
        plane(m_startPlane);
        position(m_start);
    }
    // Each plane turns the model a further quarter turn about y: plane 1 is at 90 degrees and
    // plane 2 at 180.
    angle(Vector3D(0, static_cast<float>(plane()) * PI / 2, 0));
    animation(IDLE.right);
}

void Player::reach(Gear* gear) {
    // Before any checkpoint, the start plane stands in for it. Landing again in the same plane
    // neither moves the checkpoint nor raises CHECKPOINT.
    const int from = m_checkpoint ? m_checkpoint->plane() : m_startPlane;
    if (gear->plane() == from) return;
    m_checkpoint = gear;
    m_events |= CHECKPOINT;
}

void Player::ease(float dt) {
    // The step is linear, not proportional. For example, gap 0.5, speed 3 and dt 0.05 give a step
    // of 0.15, which leaves a gap of 0.35. A gap no larger than the step, including zero, goes
    // straight to zero without dividing.
    const float gap = m_shift.length(), step = runSpeed() * dt;
    m_shift = gap <= step ? Vector3D(0, 0, 0) : m_shift * ((gap - step) / gap);
}

void Player::draw() {
    glPushMatrix();
    glTranslatef(m_shift.x, m_shift.y, m_shift.z);
    IModel::draw();
    glPopMatrix();
}

// A frame --------------------------------------------------------------------

void Player::update() {
    // The steps run in this order: easing, jump start, take-off, run keys, the move on the ground
    // or in the air, and then the floor test on where that move left the player.
    const float dt = static_cast<float>(qen::Game::frameTime());
    angle(Vector3D(0, static_cast<float>(plane()) * PI / 2, 0));
    // While dying, only the timer runs, and the model still updates; when the timer runs out the
    // player respawns at once.
    if (dying()) {
        m_deathTime -= dt;
        if (!dying()) {
            respawn();
            m_events |= RESPAWNED;
        }
        IModel::update();
        return;
    }
    ease(dt);
    if (m_onPlatform && m_canMove && Actions::held(Actions::JUMP)) jump();
    if (m_jumping && frame() > TAKE_OFF_FRAME) takeOff();
    const int key = run();
    // The run keys are screen left and right. On mirrored planes the frame's first axis points the
    // other way, so the sign flips.
    const int along = mirrored(plane()) ? -key : key;
    if (m_onPlatform && m_platform) {
        walk(along, dt);
    } else {
        fly(along, dt);
    }
    if (position().y < m_floor) die();
    IModel::update();
}

void Player::takeOff() {
    // Jumping off a turning gear adds the gear's surface velocity at the player's place to the
    // straight-up take-off.
    m_velocity = Vector2D(0, m_jumpVelocity);
    if (m_onPlatform && m_platform) {
        const Vector2D at = pos();
        m_velocity = m_velocity + m_platform->velocityAt(Vector3D(at.x, at.y, 0));
    }
    m_jumping = false;
    m_canMove = true;
    m_onPlatform = false;
    m_events |= JUMPED;
}

int Player::run() {
    // When both run keys are held, left wins.
    if (Actions::held(Actions::LEFT)) {
        goLeft();
        return -1;
    }
    if (Actions::held(Actions::RIGHT)) {
        goRight();
        return 1;
    }
    stop();
    return 0;
}

void Player::walk(int along, float dt) {
    Gear* gear = m_platform;
    // Along the frame's first axis, the top of a gear turns clockwise: the angle falls.
    const float distance = std::max(platformDistance(), 0.1f);
    // The angle changes by arc length over radius: speed 3, dt 0.02 and distance 1.5 turn the
    // player by 0.04 rad. The floor of 0.1 keeps a tiny distance from making a huge turn.
    m_platformAngle -= static_cast<float>(along) * runSpeed() * dt / distance;
    const float at = gear->rotation() + platformAngle();
    // at is the player's angle on the gear in the world. More than STAND_LIMIT either side of the
    // top, the player stops standing.
    if (std::fabs(wrapped(at - PI)) > STAND_LIMIT) {
        // Past the edge of the top: the player slips off with the surface's velocity.
        const Vector2D here = pos();
        m_velocity = gear->velocityAt(Vector3D(here.x, here.y, 0));
        m_onPlatform = false;
        return;
    }
    // The distance follows the tread at the new angle, so the player rises and falls over the
    // teeth.
    m_platformDistance = gear->surfaceAt(at);
    pos(gear->playerPos(platformAngle(), platformDistance()));
}

void Player::fly(int along, float dt) {
    const float g = gravity();
    // This is the displacement under constant gravity, v·dt − g·dt²/2. Run input adds to this
    // step's horizontal move but never to m_velocity, so air control ends as soon as the key is
    // let go.
    const Vector2D d((m_velocity.x + static_cast<float>(along) * runSpeed()) * dt, m_velocity.y * dt - g * dt * dt / 2);
    m_velocity.y -= g * dt;
    pos(pos() + d);
    qen::Scene* scene = qen::Scene::current();
    if (!scene) return;
    qen::Collision hits[MAX_HITS];
    const int count = scene->colliding(this, position(), hits, MAX_HITS);
    // Every gear the step took the player into, then each of them in turn.
    Gear* met[MAX_HITS];
    int touched = 0;
    for (int i = 0; i < count; ++i) {
        // Only objects whose type is platform count, and only when they are Gears the player is
        // really inside, not merely ones the collision test reports.
        if (hits[i].other->get(ix::type) != ix::platform) continue;
        Gear* gear = dynamic_cast<Gear*>(hits[i].other);
        if (gear && inside(*gear)) met[touched++] = gear;
    }
    int landed = 0;
    for (int i = 0; i < touched; ++i) landed += usePlatform(met[i]) ? 1 : 0;
    if (landed > 1) qen::cout << "Multiple collisions\n";
}

Vector2D Player::posIn(const Gear& gear) const {
    Vector2D here = pos();
    // For a gear in the other plane, the first axis is read from that gear's world axis, so gears
    // across a corner can be met.
    if (gear.plane() != plane()) here.x = alongZ(gear.plane()) ? position().z : position().x;
    return here;
}

bool Player::inside(const Gear& gear) const {
    const Vector2D arm = posIn(gear) - gear.centre2D();
    // atan2(x, -y) measures from straight down, so 0 is the bottom of the gear and PI the top. The
    // player is inside when nearer the centre than the tread at that angle.
    return arm.length() < gear.surfaceAt(std::atan2(arm.x, -arm.y));
}

bool Player::usePlatform(Gear* gear) {
    gear->resetDebugTip();
    const Vector2D here = posIn(*gear);
    const Vector2D c = gear->centre2D(), arm = here - c;
    const float a = std::atan2(arm.x, -arm.y);
    const float surface = gear->surfaceAt(a);
    const Vector2D moving = gear->velocityAt(Vector3D(here.x, here.y, 0));
    const Vector2D out(std::sin(a), -std::cos(a));
    const float fromTop = std::fabs(wrapped(a - PI));
    // The vertical speed may be at most LANDING_RISE above the surface's. For example, with the
    // surface rising at 0.2, a player rising at 0.6 still lands, since 0.6 ≤ 0.7.
    if (fromTop <= STAND_LIMIT && m_velocity.y <= moving.y + LANDING_RISE) {
        // shown() is taken before the snap, so m_shift keeps the drawn model where it was and ease
        // carries it over.
        const Vector3D was = shown();
        m_platform = gear;
        m_onPlatform = true;
        plane(gear->plane());
        // The angle is stored relative to the gear's rotation, so the player turns with the gear
        // while m_platformAngle stays put.
        m_platformAngle = a - gear->rotation();
        m_platformDistance = surface;
        pos(gear->playerPos(platformAngle(), platformDistance()));
        m_velocity = Vector2D(0, 0);
        m_events |= LANDED;
        m_shift = was - position();
        reach(gear);
        return true;
    }
    // A side or the underside: the player is pushed out and loses the speed that took it in.
    place(*gear, c + out * (surface + CLEARANCE));
    const Vector2D relative = m_velocity - moving;
    const float into = relative.dot(out);
    // Only the velocity into the gear, relative to its surface, is removed. Under a still gear,
    // out is (0, -1): a velocity of (1, 4) gives into = -4 and becomes (1, 0).
    if (into < 0) m_velocity = m_velocity - out * into;
    return false;
}

} // namespace game
