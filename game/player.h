// The character: a model instance that runs left and right along the gears, jumps from one to
// the next and dies when it falls too far. It moves in the 2D frame of its plane and rides a
// gear by keeping a fixed angle and distance from the gear's centre while the gear turns.
#pragma once

#include "names.h"
#include "objectdb/oid.h"
#include "src/model/imodel.h"
#include "src/world/vector2d.h"

namespace game {

class Gear;

class Player : public qen::IModel {
public:
    // Keys of the notifier object that follow the jump's attributes.
    static const int NOTIFY_JUMPHEIGHT = 100;
    static const int NOTIFY_GRAVITY = 101;

    explicit Player(const tulve::OID& object);

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;
    void update() override;

    void jump();
    void stop();
    void goLeft();
    void goRight();
    // Back to the start, in the air.
    void die();
    // Lands on or walks along the gear with the step d; true when the player stands on it.
    bool usePlatform(Gear* gear, const qen::Vector2D& d);

    qen::Vector2D pos() const;
    void pos(const qen::Vector2D& p) const;
    int plane() const;
    void plane(int value) const;
    float jumpHeight() const;
    float gravity() const;
    // The take-off speed that reaches jumpHeight against gravity.
    void setJumpVelocity();
    // The gear stood on; none in the air.
    Gear* cPlatform() const { return m_onPlatform ? m_platform : nullptr; }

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
    // Turns to face dir, or runs that way once the turn has ended.
    void go(int dir);
    void takeOff();
    // The horizontal push of this frame from the run keys.
    float run(float dt);
    // Collides the player at the end of the step d with the gears it would touch.
    int land(const qen::Vector2D& d);

    int m_direction = 1;
    bool m_canMove = true;
    bool m_jumping = false;
    bool m_onPlatform = false;
    double m_platformAngle = 0;
    double m_platformDistance = 0;
    Gear* m_platform = nullptr;
    qen::Vector2D m_velocity;
    float m_jumpVelocity = 0;
};

} // namespace game
