/*
 * Turns gear shapes into MS3D models. gearOutline gives the outline's corners. build shares one
 * ring of vertices at each face of the slab. It fans each face from a centre vertex and joins the
 * two rings with rim quads. writeGears runs build over the three GEARS and a goal model, each into
 * a fresh Ms3dWriter, and saves each one.
 */
#include "gear.h"

#include <cmath>

#include "mesh_builder.h"

namespace contentgen {

// Each row gives name, teeth, gap radius, bite and taper, in GearShape's field order.
const GearShape GEARS[3] = {
    {"gear8", 8, 1.2f, 0.3f, 0.4f},
    {"gear12", 12, 2.0f, 0.4f, 0.3f},
    {"gear20", 20, 3.5f, 0.5f, 0.3f},
};

namespace {

// A gap is one straight piece, as the game's collision outline has it.
const int ARC_STEPS = 1;

// Angle 0 points down -y and angles grow towards +x.
Point2 polar(double distance, double angle) {
    return {static_cast<float>(distance * std::sin(angle)), static_cast<float>(-distance * std::cos(angle))};
}

Point2 lerp(const Point2& a, const Point2& b, double t) {
    return {static_cast<float>(a.x + (b.x - a.x) * t), static_cast<float>(a.y + (b.y - a.y) * t)};
}

// Planar texture coordinates over the gear's face, the whole texture across its widest extent.
UV faceUV(const Point2& p, float extent) { return {0.5f + p.x / (2 * extent), 0.5f + p.y / (2 * extent)}; }

// The model must hold no vertices yet, so the two centre vertices take indices 0 and 1.
void build(const GearShape& gear, Ms3dWriter& model) {
    MeshBuilder mesh(model);
    const std::vector<Point2> outline = gearOutline(gear, ARC_STEPS);
    const size_t n = outline.size();
    // For gear8, extent is 1.2 + 0.3 = 1.5, so faceUV maps x or y from -1.5 to 1.5 onto 0 to 1.
    const float half = GEAR_THICKNESS / 2, extent = gear.radius + gear.bite;
    const uint16_t centre[2] = {mesh.vertex({0, 0, half}), mesh.vertex({0, 0, -half})};
    std::vector<uint16_t> front(n), back(n);
    for (size_t k = 0; k < n; ++k) {
        front[k] = mesh.vertex({outline[k].x, outline[k].y, half});
        back[k] = mesh.vertex({outline[k].x, outline[k].y, -half});
    }
    const UV middle{0.5f, 0.5f};
    for (size_t k = 0; k < n; ++k) {
        // The last corner joins back to the first, so the outline is closed.
        const size_t next = (k + 1) % n;
        const Point2 &a = outline[k], &b = outline[next];
        const UV ua = faceUV(a, extent), ub = faceUV(b, extent);
        mesh.triangle({centre[0], front[k], front[next]}, {0, 0, 1}, {middle, ua, ub});
        // The back triangle lists its corners in the reverse order, so it faces -z.
        mesh.triangle({centre[1], back[next], back[k]}, {0, 0, -1}, {middle, ub, ua});
        // The rim faces outwards: the outline runs anticlockwise seen from +z.
        const float dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
        // (dy, -dx) points to the right of the edge's direction of travel. On an anticlockwise
        // outline that is the outside. Example: the edge leaving (0, -r) towards +x has dx > 0,
        // which gives a negative y, pointing away from the centre.
        const Vec3 out{dy / length, -dx / length, 0};
        // u runs once around the rim, and the rim takes a strip 0.1 deep in v.
        const float u0 = static_cast<float>(k) / n, u1 = static_cast<float>(k + 1) / n;
        mesh.triangle({back[k], back[next], front[next]}, out, {UV{u0, 0}, UV{u1, 0}, UV{u1, 0.1f}});
        mesh.triangle({back[k], front[next], front[k]}, out, {UV{u0, 0}, UV{u1, 0.1f}, UV{u0, 0.1f}});
    }
}

} // namespace

std::vector<Point2> gearOutline(const GearShape& gear, int steps) {
    // e is the angle of half a tooth period. Even i are tooth tops and odd i are gaps. For gear8
    // with steps 1, each tooth adds 2 corners and each gap adds 2, so the outline has 32 corners.
    const double e = M_PI / gear.teeth, top = gear.radius + gear.bite;
    std::vector<Point2> points;
    for (int i = 0; i < 2 * gear.teeth; ++i) {
        if (i % 2) {
            for (int k = 0; k <= steps; ++k) points.push_back(polar(gear.radius, (i + static_cast<double>(k) / steps) * e));
            continue;
        }
        const Point2 q0 = polar(top, i * e), q1 = polar(top, (i + 1) * e);
        // Each end of the tooth top is drawn in along the chord by taper/2. For gear8 that is 0.2
        // of the chord.
        points.push_back(lerp(q0, q1, gear.taper / 2));
        points.push_back(lerp(q1, q0, gear.taper / 2));
    }
    return points;
}

bool writeGears(const std::string& dir) {
    bool ok = true;
    for (const GearShape& gear : GEARS) {
        Ms3dWriter model;
        model.materials.push_back(material("gear", "../textures/gear.tga", 40));
        build(gear, model);
        // saveModel comes before && ok, so a failed file does not stop the remaining gears being
        // written.
        ok = saveModel(dir + "/" + gear.name + ".ms3d", model) && ok;
    }
    // The goal: the middle gear in brass.
    Ms3dWriter goal;
    goal.materials.push_back(material("goal", "../textures/goal.tga", 60));
    // The goal has gear12's shape and differs only in its material.
    build(GEARS[1], goal);
    return saveModel(dir + "/goal12.ms3d", goal) && ok;
}

} // namespace contentgen
