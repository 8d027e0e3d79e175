// A gear wheel of the level: a model instance that turns about its centre, may swing on an
// off-centre pivot, may be pulled back toward its rest angle by a spring and may travel between
// two points. It answers the player's geometric questions in the 2D frame of its plane: planes 0
// and 2 see (x, y), planes 1 and 3 see (z, y); angle 0 points down and angles grow anticlockwise.
#pragma once

#include "names.h"
#include "objectdb/oid.h"
#include "src/model/imodel.h"
#include "src/world/vector2d.h"
#include "src/world/vector3d.h"

namespace game {

class Gear : public qen::IModel {
public:
    explicit Gear(const tulve::OID& object);

    void draw() override;
    void update() override;

    // Faces the gear along its plane and puts a travelling gear at its start point.
    void initialise();

    int plane() const;
    float rotation() const;
    float rvelocity() const;
    void rvelocity(float value) const;
    float force() const;
    float offset() const;
    float speed() const;
    void speed(float value) const;
    // The model's outline: teeth N, radius R of the gaps, bite B (tooth height), taper T.
    int teeth() const;
    float radius() const;
    float bite() const;
    float taper() const;

    qen::Vector2D centre2D() const;
    static qen::Vector2D shift(const qen::Vector2D& p, float d, float a);
    // The i-th of the outline's 2N segments; any integer wraps round.
    void seg(int i, qen::Vector2D& p0, qen::Vector2D& p1) const;
    // True when p lies on the outer side of the edge a->b, or on it.
    static bool above(const qen::Vector2D& p, const qen::Vector2D& a, const qen::Vector2D& b);
    // Whether p1-p2 crosses p3-p4; out gets the crossing on p1-p2 unless they are parallel.
    static bool cross(qen::Vector2D& out, const qen::Vector2D& p1, const qen::Vector2D& p2, const qen::Vector2D& p3,
                      const qen::Vector2D& p4);
    // Where a movement from->to enters the outline: to and tangent are moved there when it does.
    bool intersect(const qen::Vector2D& from, qen::Vector2D& to, qen::Vector2D& tangent) const;
    // The surface velocity at p (x, y in the plane frame), in the plane frame: the turn about
    // the pivot and the travel along the plane together.
    qen::Vector2D velocityAt(const qen::Vector3D& p);
    // Radians a second that the gear turns by, the spring's factor included.
    float angularVelocity() const;
    // The distance from the centre to the tread at the plane angle a: the tread runs over the
    // tooth tops and bridges the gaps between them, so that a runner passes over the teeth.
    float surfaceAt(float a) const;
    // Whether this is the level's goal, marked with a flag.
    bool goal() const;
    // The point that keeps this angle and distance from the centre as the gear turns.
    qen::Vector2D playerPos(float angle, float distance) const;

    void resetDebugTip() { m_debugTip = qen::Vector3D(0, 0, 0, 1); }

    static tulve::OID location() { return ix::gears; }
    static qen::Instance* construct(const tulve::OID& object) { return convert<Gear>(object); }

private:
    float number(const tulve::OID& key) const;
    float modelNumber(const tulve::OID& key) const;
    qen::Vector3D startPoint() const;
    qen::Vector3D endPoint() const;
    // The pivot of a swinging gear at rotation rot.
    qen::Vector2D pivotAt(float rot) const;
    // Whether the gear has passed the end it is travelling toward.
    bool passedEnd() const;
    void travel(float dt);
    // A point of the plane frame placed in the world beside the gear.
    qen::Vector3D toWorld(const qen::Vector2D& p) const;
    qen::Vector2D toPlane(const qen::Vector3D& p) const;
    qen::Vector2D travelVelocity() const;
    void drawOutline() const;
    void drawFlag() const;

    qen::Vector3D m_debugTip{0, 0, 0, 1};
    qen::Vector3D m_debugBase{0, 0, 0, 1};
    qen::Vector3D m_pivot{0, 0, 0, 1};
};

} // namespace game
