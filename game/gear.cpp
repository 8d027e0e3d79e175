/*
 * A gear-shaped platform that turns, may swing about an offset pivot and may shuttle between two
 * points; its shape is worked out in the 2D frame of the plane it stands in. Object attributes
 * (plane, rvelocity, force, offset, speed, start and end) and model attributes (teeth, radius,
 * bite, taper) are read again on every call rather than cached. seg() builds the outline that
 * intersect(), surfaceAt() and drawOutline() all rest on. initialise() sets the frame and
 * collision box once, update() moves the gear each frame, and velocityAt() gives the motion a
 * rider picks up.
 */
#include "gear.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "names.h"
#include "src/engine/game.h"
#include "src/model/model.h"
#include "src/world/scene.h"

using qen::Vector2D;
using qen::Vector3D;
using tulve::Null;
using tulve::OID;

namespace game {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
// How far to each side of its plane a gear's collision box reaches.
constexpr float CATCH_DEPTH = 1.2f;

} // namespace

Gear::Gear(const OID& object) : IModel(object) {
    mode(1);
    solid(true);
    set(ix::type, ix::platform);
}

// Attributes -----------------------------------------------------------------

float Gear::number(const OID& key) const { return static_cast<float>(get(key)); }

float Gear::modelNumber(const OID& key) const {
    // With no model every model number is 0, so teeth() is 0 and intersect() and surfaceAt()
    // return before dividing by it.
    const OID object = get(qen::ix::model);
    return object == Null ? 0 : static_cast<float>(object.Get(key));
}

int Gear::plane() const { return static_cast<int>(number(ix::plane)); }
float Gear::rotation() const { return static_cast<float>(get(qen::ix::roll)); }
float Gear::rvelocity() const { return number(ix::rvelocity); }
void Gear::rvelocity(float value) const { set(ix::rvelocity, OID(value)); }
float Gear::force() const { return number(ix::force); }
float Gear::offset() const { return number(ix::offset); }
float Gear::speed() const { return number(ix::speed); }
void Gear::speed(float value) const { set(ix::speed, OID(value)); }
int Gear::teeth() const { return static_cast<int>(modelNumber(ix::teeth)); }
float Gear::radius() const { return modelNumber(qen::ix::radius); }
float Gear::bite() const { return modelNumber(ix::bite); }
float Gear::taper() const { return modelNumber(ix::taper); }
bool Gear::goal() const { return get(ix::goal).toBool(); }

Vector3D Gear::startPoint() const { return {number(ix::startx), number(ix::starty), number(ix::startz)}; }
Vector3D Gear::endPoint() const { return {number(ix::endx), number(ix::endy), number(ix::endz)}; }

// Geometry -------------------------------------------------------------------

Vector2D Gear::centre2D() const { return toPlane(position()); }

// Moves p by d along angle a, where a = 0 points down (-y) and a = PI/2 points along +x; every
// angle of the outline uses this convention.
Vector2D Gear::shift(const Vector2D& p, float d, float a) { return p + Vector2D(std::sin(a), -std::cos(a)) * d; }

void Gear::seg(int i, Vector2D& p0, Vector2D& p1) const {
    // Each segment spans e = PI / teeth of the turn, so 2 × teeth segments close the circle; 8
    // teeth give 16 segments of PI/8 each.
    const float e = PI / static_cast<float>(teeth());
    const float a0 = rotation() + static_cast<float>(i) * e;
    const float a1 = a0 + e;
    const Vector2D c = centre2D();
    // i & 1 rather than i % 2, so that negative indices keep their parity.
    if (i & 1) {
        // Odd segments are the roots: a chord at radius between the segment's two angles.
        p0 = shift(c, radius(), a0);
        p1 = shift(c, radius(), a1);
        return;
    }
    // Even segments are tooth tops at radius + bite, with each end pulled inward by taper / 2 of
    // the chord; taper 0 keeps the full chord and taper 1 shrinks it to its midpoint.
    const Vector2D q0 = shift(c, radius() + bite(), a0);
    const Vector2D q1 = shift(c, radius() + bite(), a1);
    p0 = Vector2D::lerp(q0, q1, taper() / 2);
    p1 = Vector2D::lerp(q1, q0, taper() / 2);
}

bool Gear::above(const Vector2D& p, const Vector2D& a, const Vector2D& b) {
    // The sign of a cross product: true for points on one side of the line a→b and on the line
    // itself, false for the other side, which intersect() takes as inside.
    return (b.y - a.y) * (p.x - a.x) - (b.x - a.x) * (p.y - a.y) >= 0;
}

bool Gear::cross(Vector2D& out, const Vector2D& p1, const Vector2D& p2, const Vector2D& p3, const Vector2D& p4) {
    // Tests segment p1–p2 against segment p3–p4: u and v are the fractions along each at which
    // their lines meet.
    const float den = (p4.y - p3.y) * (p2.x - p1.x) - (p4.x - p3.x) * (p2.y - p1.y);
    const float ua = (p4.x - p3.x) * (p1.y - p3.y) - (p4.y - p3.y) * (p1.x - p3.x);
    const float ub = (p2.x - p1.x) * (p1.y - p3.y) - (p2.y - p1.y) * (p1.x - p3.x);
    // For parallel lines, a meeting is reported only when they are collinear, and out is left
    // untouched.
    if (den == 0) return ua == 0 && ub == 0;
    const float u = ua / den;
    const float v = ub / den;
    // out is set even when the meeting point lies beyond either segment; only the return value
    // says whether it lies on both.
    out = p1 + (p2 - p1) * u;
    return u >= 0 && u <= 1 && v >= 0 && v <= 1;
}

bool Gear::intersect(const Vector2D& from, Vector2D& to, Vector2D& tangent) const {
    if (teeth() <= 0) return false;
    const Vector2D c = centre2D();
    const float e = PI / static_cast<float>(teeth());
    // phi is the angle of to about the centre in shift()'s convention, measured from the current
    // rotation, so phi / e counts segments. With 8 teeth (e = PI/8), phi = 0.1 gives k = 0; that
    // falls in the first half of segment 0, so first = -1 and segments -1 and 0 are tested.
    const float phi = std::atan2(to.y - c.y, to.x - c.x) + PI / 2 - rotation();
    const int k = static_cast<int>(std::floor(phi / e));
    const int first = phi / e - static_cast<float>(k) < 0.5f ? k - 1 : k;
    Vector2D a, b, cc, d;
    seg(first, a, b);
    seg(first + 1, cc, d);
    const bool a1 = above(to, a, b), a2 = above(to, cc, d), a3 = above(to, b, cc);
    // Being on the above side of at least two of the three edges (the two segments and the bridge
    // joining them) means to is clear of the teeth.
    if (a1 + a2 + a3 >= 2) return false;
    // The edges to is inside of, in a fixed order; the first that the movement crosses wins.
    const struct {
        bool inside;
        Vector2D start, end;
    } edges[] = {{!a1, a, b}, {!a2, cc, d}, {!a3, b, cc}};
    for (const auto& edge : edges) {
        Vector2D at;
        if (!edge.inside || !cross(at, from, to, edge.start, edge.end)) continue;
        // The movement is cut back to where it meets the edge, and the tangent is that edge's unit
        // direction.
        to = at;
        tangent = (edge.end - edge.start).normalise();
        return true;
    }
    return false;
}

// The pivot lies offset from the centre, on the side opposite angle rot, so it moves round as the
// gear turns.
Vector2D Gear::pivotAt(float rot) const { return shift(centre2D(), offset(), rot + PI); }

// With a force, the stored rvelocity is scaled by it; with none, rvelocity is the turn rate
// itself.
float Gear::angularVelocity() const { return force() != 0 ? force() * rvelocity() : rvelocity(); }

Vector2D Gear::travelVelocity() const {
    if (speed() == 0) return Vector2D(0, 0);
    // speed is the time taken from start to end, so the velocity is the way divided by it: start
    // (0,0,0), end (4,0,0) and speed 2 give 2 per second along x, and a negative speed runs back.
    return toPlane((endPoint() - startPoint()) * (1 / speed()));
}

Vector2D Gear::velocityAt(const Vector3D& p) {
    const Vector2D point(p.x, p.y);
    // The arm runs from the pivot (the centre itself when offset is 0) to the point, and a rider
    // moves at right angles to it at the turn rate times the arm's length.
    const Vector2D arm = point - pivotAt(rotation());
    const Vector2D n = arm.normalise();
    // The turn about the pivot, then the travel along the plane: both carry a rider.
    const Vector2D v = Vector2D(-n.y, n.x) * (angularVelocity() * arm.length()) + travelVelocity();
    // Kept only for the debug arrow that drawOutline() draws.
    m_debugTip = toWorld(Vector2D(p.x + v.x, p.y + v.y));
    m_debugBase = toWorld(point);
    return v;
}

float Gear::surfaceAt(float a) const {
    const int n = teeth();
    if (n <= 0) return 0;
    const float e = PI / static_cast<float>(n);
    // dir is a unit ray along a; each edge is met where centre + dir × reach equals from + edge ×
    // along.
    const Vector2D c = centre2D(), dir(std::sin(a), -std::cos(a));
    // The tread joins the tooth tops: the top of segment 2j and the bridges to its neighbours.
    const int j = static_cast<int>(std::floor((a - rotation()) / (2 * e)));
    float best = 0;
    // (a - rotation) / (2e) counts tooth pairs; checking pairs j-1 to j+1 also covers a ray that
    // falls near the boundary of a pair.
    for (int i = 2 * j - 2; i <= 2 * j + 2; i += 2) {
        Vector2D p0, p1, q0, unused;
        seg(i, p0, p1);
        seg(i + 2, q0, unused);
        for (const auto& [from, to] : {std::pair{p0, p1}, std::pair{p1, q0}}) {
            const Vector2D a0 = from - c, edge = to - from;
            const float den = dir.x * edge.y - dir.y * edge.x;
            if (den == 0) continue;
            const float along = (a0.x * dir.y - a0.y * dir.x) / den;
            const float reach = (a0.x * edge.y - a0.y * edge.x) / den;
            // Only hits within the edge count, with a small slack at its ends so a ray through a
            // corner is not lost, and the farthest such hit wins.
            if (along >= -1e-4f && along <= 1 + 1e-4f && reach > best) best = reach;
        }
    }
    // A ray that meets none of these edges falls back to the radius of the tooth tops.
    return best > 0 ? best : radius() + bite();
}

Vector2D Gear::playerPos(float angle, float distance) const {
    // The angle is measured from the gear's own rotation, so a point given once turns with the
    // gear.
    return shift(centre2D(), distance, rotation() + angle);
}

// Life -----------------------------------------------------------------------

void Gear::initialise() {
    const int p = plane();
    // The model's x axis runs along the plane frame's first axis: world x, or world z.
    const Vector3D a = angle();
    // Even planes show the model as built; odd planes turn it a quarter turn about y, and planes 1
    // and 3 also swap the box's x and z to match.
    angle(Vector3D(a.x, p % 2 == 0 ? 0 : -PI / 2, a.z));
    if (p == 1 || p == 3) {
        std::swap(m_max.x, m_max.z);
        std::swap(m_min.x, m_min.z);
    }
    // Deeper than the slab across its plane, so that a player coming along the plane before a
    // corner meets the first gear after it.
    float& back = p % 2 == 0 ? m_min.z : m_min.x;
    float& front = p % 2 == 0 ? m_max.z : m_max.x;
    // For example, a box from -0.5 to 0.5 across the plane becomes -1.2 to 1.2, while a deeper box
    // stays as it is.
    back = std::min(back, -CATCH_DEPTH);
    front = std::max(front, CATCH_DEPTH);
    volumeChanged();
    // Without a speed the gear does not travel, and its start and end are left unset.
    if (get(ix::speed) == Null) return;
    // Unset ends: the start is where the gear stands, the end is the start.
    const Vector3D at = position();
    const struct {
        const OID &start, &end;
        float here;
    } axes[] = {{ix::startx, ix::endx, at.x}, {ix::starty, ix::endy, at.y}, {ix::startz, ix::endz, at.z}};
    for (const auto& axis : axes) {
        if (get(axis.start) == Null) set(axis.start, OID(axis.here));
        if (get(axis.end) == Null) set(axis.end, get(axis.start));
    }
    // Travel begins from the start point, wherever the gear was placed.
    position(startPoint());
}

void Gear::update() {
    const float dt = static_cast<float>(qen::Game::frameTime());
    // With a force, rvelocity is pulled back in proportion to the turn away from 0, so the gear
    // swings to and fro about rotation 0; with force 0 it spins steadily. For example, force 2,
    // rotation 0.5 and dt 0.01 lower rvelocity by 0.01.
    rvelocity(rvelocity() + force() * -rotation() * dt);
    const float step = angularVelocity() * dt;
    if (offset() != 0) {
        // The pivot stays where it is: the centre swings round it.
        const Vector2D before = pivotAt(rotation());
        const Vector2D after = pivotAt(rotation() + step);
        m_pivot = toWorld(after);
        // Moving the centre by before − after puts the pivot back at before, where it stood at the
        // old rotation.
        move(toWorld(before) - toWorld(after));
    }
    rotate(Vector3D(0, 0, step));
    if (speed() != 0) travel(dt);
}

void Gear::travel(float dt) {
    // Each frame covers dt / speed of the whole way; once the gear passes the end (or the start
    // when going back), speed and turn both reverse, so it shuttles and rolls the other way.
    move((endPoint() - startPoint()) * (dt / speed()));
    if (!passedEnd()) return;
    speed(-speed());
    rvelocity(-rvelocity());
}

bool Gear::passedEnd() const {
    const Vector3D way = (endPoint() - startPoint()).normalise();
    // Going forward, the gear has passed when the direction from the end to the gear points along
    // the way; going back, when the direction from the start points against it.
    if (speed() > 0) return way.dot((position() - endPoint()).normalise()) > 0;
    return way.dot((position() - startPoint()).normalise()) < 0;
}

// Drawing --------------------------------------------------------------------

Vector3D Gear::toWorld(const Vector2D& p) const {
    const Vector3D at = position();
    // Even planes are world x–y at the gear's own z; odd planes put plane x on world z at the
    // gear's own x, and toPlane() undoes this.
    return plane() % 2 == 0 ? Vector3D(p.x, p.y, at.z) : Vector3D(at.x, p.y, p.x);
}

Vector2D Gear::toPlane(const Vector3D& p) const { return plane() % 2 == 0 ? Vector2D(p.x, p.y) : Vector2D(p.z, p.y); }

void Gear::drawOutline() const {
    glColor3f(1, 1, 1);
    glBegin(GL_LINE_LOOP);
    // For each tooth: the top's two ends, the root's two ends and the next top's start, all in one
    // closed loop.
    for (int i = 0; i < 2 * teeth(); i += 2) {
        Vector2D p0, p1, q0, q1, next, unused;
        seg(i, p0, p1);
        seg(i + 1, q0, q1);
        seg(i + 2, next, unused);
        for (const Vector2D& p : {p0, p1, q0, q1, next}) {
            const Vector3D w = toWorld(p);
            glVertex3f(w.x, w.y, w.z);
        }
    }
    glEnd();
    // The yellow arrow from velocityAt() is drawn only once a tip has been recorded.
    if (m_debugTip.length() == 0) return;
    glColor3f(1, 1, 0);
    glBegin(GL_LINES);
    glVertex3f(m_debugTip.x, m_debugTip.y, m_debugTip.z);
    glVertex3f(m_debugBase.x, m_debugBase.y, m_debugBase.z);
    glEnd();
}

// A pole from the centre to well above the teeth, with a pennant pointing along the plane.
void Gear::drawFlag() const {
    const Vector2D c = centre2D();
    // The pole rises 2.2 above the tooth tops; the pennant's corners sit 1.2 along the plane, 0.4
    // below the pole's head and 0.8 below it.
    const float top = radius() + bite() + 2.2f;
    const Vector3D foot = toWorld(c), head = toWorld(c + Vector2D(0, top));
    const Vector3D tip = toWorld(c + Vector2D(1.2f, top - 0.4f)), low = toWorld(c + Vector2D(0, top - 0.8f));
    glLineWidth(3);
    glColor3f(0.9f, 0.9f, 0.9f);
    glBegin(GL_LINES);
    glVertex3f(foot.x, foot.y, foot.z);
    glVertex3f(head.x, head.y, head.z);
    glEnd();
    // Restores the line width for lines drawn afterwards.
    glLineWidth(1);
    glColor3f(0.1f, 0.8f, 0.25f);
    glBegin(GL_TRIANGLES);
    for (const Vector3D& v : {head, tip, low}) glVertex3f(v.x, v.y, v.z);
    glEnd();
}

void Gear::draw() {
    const qen::Scene* scene = qen::Scene::current();
    const bool debug = scene && scene->debug();
    // In debug mode the outline is drawn in place of the model.
    if (!debug) IModel::draw();
    // Lighting and texturing are off for the flat-coloured lines and are turned back on at the
    // end, whatever they were before.
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    if (debug) drawOutline();
    const auto line = [](float grey, const Vector3D& a, const Vector3D& b) {
        glColor3f(grey, grey, grey);
        glBegin(GL_LINES);
        glVertex3f(a.x, a.y, a.z);
        glVertex3f(b.x, b.y, b.z);
        glEnd();
    };
    // The arm to the pivot is drawn light grey and the travel path dark grey.
    if (offset() != 0) line(0.8f, position(), m_pivot);
    if (speed() != 0) line(0.3f, startPoint(), endPoint());
    if (goal()) drawFlag();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
}

} // namespace game
