// Collision queries: the octree path of a position by its location key, and the
// comparison of bounding volumes.
#include <algorithm>
#include <cmath>

#include "scene.h"
#include "src/core/index.h"

using tulve::OID;

namespace qen {

namespace {

const int SPHERE = 0;
const int BOX = 1;
const int CELLS = 1024; // location cells per axis: ten levels of halving
const float SLACK = 1e-5f; // relative widening of a query's box

// Spreads the low ten bits of n three bits apart.
uint32_t spread(uint32_t n) {
    uint32_t s = n & (CELLS - 1);
    s = (s | s << 16) & 0xFF0000FF;
    s = (s | s << 8) & 0x0300F00F;
    s = (s | s << 4) & 0x030C30C3;
    s = (s | s << 2) & 0x09249249;
    return s;
}

// The cell of a coordinate along an axis of the root; outside the root it wraps around.
uint32_t cell(float extent, float p) {
    const float scaled = (extent / 2 + p) / extent * CELLS;
    if (!std::isfinite(scaled)) return 0;
    const double whole = std::fmod(std::trunc(static_cast<double>(scaled)), CELLS);
    return static_cast<uint32_t>(static_cast<int64_t>(whole)) & (CELLS - 1);
}

} // namespace

struct Scene::Volume {
    int mode = SPHERE;
    Vector3D centre;
    float radius = 0;
    Vector3D min, max;
};

Scene::Volume Scene::volumeOf(const Instance& instance, int mode, const Vector3D& position) {
    Volume v;
    v.mode = mode;
    v.centre = position.translate(instance.m_rotation, instance.m_centre);
    v.radius = instance.m_radius;
    v.min = position + instance.m_min;
    v.max = position + instance.m_max;
    return v;
}

namespace {

// Strict on every side: a sphere that only reaches a face does not touch the box.
bool sphereInBox(const Vector3D& c, float r, const Vector3D& lo, const Vector3D& hi) {
    return c.x + r > lo.x && c.x - r < hi.x && c.y + r > lo.y && c.y - r < hi.y && c.z + r > lo.z &&
           c.z - r < hi.z;
}

} // namespace

uint32_t Scene::morton3D(const Vector3D& position) const {
    OID extent[3];
    readAttributes(m_id, {ix::width, ix::height, ix::depth}, extent);
    const uint32_t x = cell(static_cast<float>(extent[0]), position.x);
    const uint32_t y = cell(static_cast<float>(extent[1]), position.y);
    const uint32_t z = cell(static_cast<float>(extent[2]), position.z);
    return spread(x) | spread(y) << 1 | spread(z) << 2 | 1u << 30;
}

// The box around a query's volume, widened a little: a hit decided by the exact test is never
// lost to the rounding of the boxes.
Bounds Scene::around(const Volume& v) {
    Bounds b;
    if (v.mode == SPHERE) {
        const float r = v.radius;
        b.add(Vector3D(v.centre.x - r, v.centre.y - r, v.centre.z - r),
              Vector3D(v.centre.x + r, v.centre.y + r, v.centre.z + r));
    } else {
        b.add(v.min, v.max);
    }
    const float slack = SLACK * (1 + std::max({std::fabs(b.min.x), std::fabs(b.min.y), std::fabs(b.min.z),
                                               std::fabs(b.max.x), std::fabs(b.max.y), std::fabs(b.max.z)}));
    b.min = Vector3D(b.min.x - slack, b.min.y - slack, b.min.z - slack);
    b.max = Vector3D(b.max.x + slack, b.max.y + slack, b.max.z + slack);
    return b;
}

int Scene::colliding(Instance* instance, Collision* out, int max) const {
    return colliding(instance, instance->position(), out, max);
}

// Down from the root into every node whose reach the query's volume meets: an overlapping
// instance is found wherever the octree filed it.
int Scene::colliding(Instance* instance, const Vector3D& position, Collision* out, int max) const {
    int count = 0;
    if (node(1)) colliding(1, instance, position, out, count, max);
    return count;
}

void Scene::colliding(uint32_t key, Instance* instance, const Vector3D& position, Collision* out, int& count,
                      int max) const {
    const int mode = instance->get(ix::mode).toInt();
    const Node* n = node(key);
    if (!n || count >= max || (mode != SPHERE && mode != BOX)) return;
    const Volume volume = volumeOf(*instance, mode, position);
    search(*n, volume, around(volume), instance, out, count, max);
}

void Scene::search(const Node& node, const Volume& volume, const Bounds& around, Instance* instance,
                   Collision* out, int& count, int max) const {
    if (!node.reach.meets(around)) return;
    if (testList(node, volume, around, instance, out, count, max)) return;
    for (const Node* child : node.child) {
        if (count >= max) return;
        if (child) search(*child, volume, around, instance, out, count, max);
    }
}

// An instance that moved since it was filed is tested where it stands now.
bool Scene::testList(const Node& node, const Volume& volume, const Bounds& around, Instance* instance,
                     Collision* out, int& count, int max) const {
    const bool room = node.each([&](Instance& other) {
        if (&other == instance || (!other.m_moved && !other.m_reach.meets(around))) return true;
        OID values[2];
        readAttributes(other.getID(), {ix::solid, ix::mode}, values);
        if (!values[0].toBool()) return true;
        if (!touches(volume, volumeOf(other, values[1].toInt(), other.position()))) return true;
        out[count].other = &other;
        return ++count < max;
    });
    return !room;
}

bool Scene::collide(const Instance& a, const Vector3D& position, const Instance& b, Collision&) const {
    const Volume va = volumeOf(a, a.get(ix::mode).toInt(), position);
    const Volume vb = volumeOf(b, b.get(ix::mode).toInt(), b.position());
    return touches(va, vb);
}

bool Scene::touches(const Volume& a, const Volume& b) {
    if (a.mode == SPHERE && b.mode == SPHERE) return a.radius + b.radius > (a.centre - b.centre).length();
    if (a.mode == SPHERE && b.mode == BOX) return sphereInBox(a.centre, a.radius, b.min, b.max);
    if (a.mode == BOX && b.mode == SPHERE) return sphereInBox(b.centre, b.radius, a.min, a.max);
    if (a.mode == BOX && b.mode == BOX) {
        return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
               a.min.z <= b.max.z && a.max.z >= b.min.z;
    }
    return false;
}

} // namespace qen
