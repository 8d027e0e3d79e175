// The character: a model instance that runs left and right along the gears, jumps from one to
// the next and dies when it falls below the level. It moves in the 2D frame of its plane and
// rides a gear by keeping a fixed angle and distance from the gear's centre while the gear
// turns; running moves it along the gear's tread at a steady speed, over the teeth.
#pragma once

#include "names.h"
#include "objectdb/oid.h"
#include "src/model/imodel.h"
#include "src/world/vector2d.h"
#include "src/world/vector3d.h"

namespace game {

class Gear;

class Player : public qen::IModel {
public:
    // Keys of the notifier object that follow the jump's attributes.
    static constexpr int NOTIFY_JUMPHEIGHT = 100;
    static constexpr int NOTIFY_GRAVITY = 101;
    // What happened since the events were last taken, one bit each: RESPAWNED when a death has
    // played out and the player stands again at the last checkpoint, CHECKPOINT when landing in
    // a new plane made that gear the checkpoint.
    static constexpr int JUMPED = 1, LANDED = 2, DIED = 4, RESPAWNED = 8, CHECKPOINT = 16;
    // Seconds a death shows before the player starts again.
    static constexpr float DEATH_PAUSE = 1.2f;
    // How far from the top of a gear (radians) the player can stand; beyond it the tread is a wall.
    static constexpr float STAND_LIMIT = 1.2f;

    explicit Player(const tulve::OID& object);

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;
    void update() override;
    // Drawn where it is shown, which may lag its place for a moment after a corner.
    void draw() override;

    void jump();
    void stop();
    void goLeft();
    void goRight();
    // Falls out of the game: the death shows for DEATH_PAUSE, then the player starts again.
    void die();
    // Back to where the level started it, in the air and alive; no checkpoint reached.
    void restart();
    // Back to the last checkpoint reached (the level's start when none), in the air and alive.
    void respawn();
    // The gear of the last checkpoint; none before the first corner.
    const Gear* checkpoint() const { return m_checkpoint; }
    // Where the player is seen: after landing across a corner it eases from where it was to
    // where it stands, no faster than it runs, instead of jumping there in one frame.
    qen::Vector3D shown() const { return position() + m_shift; }
    // Whether the player is inside the gear's tread.
    bool inside(const Gear& gear) const;
    // Lands on a gear the player came into from above, or is pushed out of its side or
    // underside; true when the player stands on it.
    bool usePlatform(Gear* gear);

    qen::Vector2D pos() const;
    void pos(const qen::Vector2D& p) const;
    int plane() const;
    void plane(int value) const;
    float jumpHeight() const;
    float gravity() const;
    // Units a second along the plane while a run key is held.
    float runSpeed() const;
    // The take-off speed that reaches jumpHeight against gravity.
    void setJumpVelocity();
    // The gear stood on; none in the air.
    Gear* cPlatform() const { return m_onPlatform ? m_platform : nullptr; }
    // Below this height the player dies.
    void floor(float y) { m_floor = y; }
    bool dying() const { return m_deathTime > 0; }
    // The events since the last call, which clears them.
    int takeEvents();

    int direction() const { return m_direction; }
    bool canMove() const { return m_canMove; }
    const qen::Vector2D& velocity() const { return m_velocity; }
    float jumpVelocity() const { return m_jumpVelocity; }
    float platformAngle() const { return static_cast<float>(m_platformAngle); }
    float platformDistance() const { return static_cast<float>(m_platformDistance); }

    static tulve::OID location() { return ix::player; }
    static qen::Instance* construct(const tulve::OID& object) { return convert<Player>(object); }

private:
    // An animation by the direction it faces: the first facing right, the second left.
    struct Move {
        const tulve::OID& right;
        const tulve::OID& left;
        const tulve::OID& facing(int dir) const { return dir > 0 ? right : left; }
    };
    static const Move IDLE, START, RUN, JUMP, TURN;
    // Plays it unless it is playing already.
    void play(int dir, const Move& move) const;
    void play(const Move& move) const;
    bool playing(int dir, const Move& move) const;
    // Faces dir and runs that way; a turn round plays while it already runs.
    void go(int dir);
    // Makes the gear stood on the checkpoint when it is the first of a new plane.
    void reach(Gear* gear);
    // Closes the gap between where the player is shown and where it is.
    void ease(float dt);
    void takeOff();
    // The run keys: -1, 0 or 1 along the plane frame's first axis.
    int run();
    // Moves along the tread of the gear stood on, or off it past the edge.
    void walk(int along, float dt);
    // Moves through the air and meets the gears in the way.
    void fly(int along, float dt);
    // The player's place in the gear's plane frame.
    qen::Vector2D posIn(const Gear& gear) const;
    // Places the player at p of the gear's plane frame.
    void place(const Gear& gear, const qen::Vector2D& p) const;

    int m_direction = 1;
    bool m_canMove = true;
    bool m_jumping = false;
    bool m_onPlatform = false;
    double m_platformAngle = 0;
    double m_platformDistance = 0;
    Gear* m_platform = nullptr;
    qen::Vector2D m_velocity;
    float m_jumpVelocity = 0;
    float m_floor = -1e9f;
    float m_deathTime = 0;
    int m_events = 0;
    int m_startPlane = 0;
    qen::Vector3D m_start{0, 0, 0, 1};
    Gear* m_checkpoint = nullptr;
    qen::Vector3D m_shift{0, 0, 0, 1};
};

} // namespace game
