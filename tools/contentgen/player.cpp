#include "player.h"

#include <cmath>
#include <cstring>

#include "mesh_builder.h"
#include "textures.h"

namespace contentgen {

const PlayerAnimation PLAYER_ANIMATIONS[10] = {
    {"ridle", 1, 20, true},       {"lidle", 21, 40, true},      {"rstart", 41, 50, false},
    {"lstart", 51, 60, false},    {"rrun", 61, 80, true},       {"lrun", 81, 100, true},
    {"turnleft", 101, 115, false}, {"turnright", 116, 130, false}, {"rjump", 131, 145, false},
    {"ljump", 146, 160, false},
};

namespace {

enum Joint : int8_t { HIP, SPINE, HEAD, RIGHT_ARM, LEFT_ARM, RIGHT_LEG, LEFT_LEG, JOINTS };

// Name, parent and position relative to the parent; the figure's right side is +z.
const struct {
    const char* name;
    const char* parent;
    Vec3 position;
} SKELETON[JOINTS] = {
    {"hip", "", {0, 0.85f, 0}},
    {"spine", "hip", {0, 0.05f, 0}},
    {"head", "spine", {0, 0.5f, 0}},
    {"right_arm", "spine", {0, 0.45f, 0.22f}},
    {"left_arm", "spine", {0, 0.45f, -0.22f}},
    {"right_leg", "hip", {0, 0, 0.09f}},
    {"left_leg", "hip", {0, 0, -0.09f}},
};

struct Box {
    Vec3 min, max;
    Joint bone;
    PlayerCell cell;
};

const Box BOXES[] = {
    {{-0.06f, 0.06f, 0.04f}, {0.06f, 0.85f, 0.14f}, RIGHT_LEG, PlayerCell::trousers},
    {{-0.06f, 0.06f, -0.14f}, {0.06f, 0.85f, -0.04f}, LEFT_LEG, PlayerCell::trousers},
    {{-0.07f, 0, 0.04f}, {0.15f, 0.06f, 0.14f}, RIGHT_LEG, PlayerCell::shoes},
    {{-0.07f, 0, -0.14f}, {0.15f, 0.06f, -0.04f}, LEFT_LEG, PlayerCell::shoes},
    {{-0.1f, 0.8f, -0.18f}, {0.1f, 1.4f, 0.18f}, SPINE, PlayerCell::shirt},
    {{-0.04f, 0.92f, 0.18f}, {0.04f, 1.38f, 0.26f}, RIGHT_ARM, PlayerCell::shirt},
    {{-0.04f, 0.92f, -0.26f}, {0.04f, 1.38f, -0.18f}, LEFT_ARM, PlayerCell::shirt},
    {{-0.035f, 0.8f, 0.185f}, {0.035f, 0.92f, 0.255f}, RIGHT_ARM, PlayerCell::skin},
    {{-0.035f, 0.8f, -0.255f}, {0.035f, 0.92f, -0.185f}, LEFT_ARM, PlayerCell::skin},
    {{-0.1f, 1.4f, -0.09f}, {0.1f, 1.6f, 0.09f}, HEAD, PlayerCell::skin},
    {{-0.11f, 1.56f, -0.1f}, {0.06f, 1.61f, 0.1f}, HEAD, PlayerCell::hair},
    {{0.1f, 1.46f, -0.015f}, {0.13f, 1.5f, 0.015f}, HEAD, PlayerCell::skin}, // the nose shows the facing
};

// The middle of a cell of the player's texture, away from its neighbours.
std::array<UV, 4> cellCorners(PlayerCell cell) {
    const int index = static_cast<int>(cell);
    const float u0 = (index % PLAYER_CELLS + 0.2f) / PLAYER_CELLS, u1 = u0 + 0.6f / PLAYER_CELLS;
    const float v0 = (index / PLAYER_CELLS + 0.2f) / PLAYER_CELLS, v1 = v0 + 0.6f / PLAYER_CELLS;
    return {UV{u0, v0}, UV{u1, v0}, UV{u1, v1}, UV{u0, v1}};
}

// Six faces, each two triangles with corners anticlockwise seen from outside.
void addBox(MeshBuilder& mesh, const Box& box) {
    const float x[2] = {box.min.x, box.max.x}, y[2] = {box.min.y, box.max.y}, z[2] = {box.min.z, box.max.z};
    uint16_t corner[8];
    for (int i = 0; i < 8; ++i) corner[i] = mesh.vertex({x[i & 1], y[(i >> 1) & 1], z[i >> 2]}, box.bone);
    const struct {
        int corners[4];
        Vec3 normal;
    } faces[6] = {
        {{0, 4, 6, 2}, {-1, 0, 0}}, {{1, 3, 7, 5}, {1, 0, 0}}, {{0, 1, 5, 4}, {0, -1, 0}},
        {{2, 6, 7, 3}, {0, 1, 0}},  {{0, 2, 3, 1}, {0, 0, -1}}, {{4, 5, 7, 6}, {0, 0, 1}},
    };
    const std::array<UV, 4> uv = cellCorners(box.cell);
    for (const auto& f : faces) {
        const int* c = f.corners;
        mesh.triangle({corner[c[0]], corner[c[1]], corner[c[2]]}, f.normal, {uv[0], uv[1], uv[2]});
        mesh.triangle({corner[c[0]], corner[c[2]], corner[c[3]]}, f.normal, {uv[0], uv[2], uv[3]});
    }
}

// The figure at one key frame: swings turn limbs forward about z, the yaw turns the whole
// body about y, the bob lifts the hip.
struct Pose {
    float yaw = 0, bob = 0, lean = 0;
    float arm[2] = {0, 0}, leg[2] = {0, 0}; // right, left
};

float wave(float t) { return std::sin(2 * static_cast<float>(M_PI) * t); }

Pose idle(float t) {
    Pose p;
    p.bob = 0.01f * wave(t);
    p.lean = 0.03f * wave(t);
    p.arm[0] = 0.05f * wave(t);
    p.arm[1] = -p.arm[0];
    return p;
}

Pose run(float t) {
    Pose p;
    p.bob = 0.04f * std::fabs(wave(t));
    p.lean = -0.15f;
    p.leg[0] = 0.6f * wave(t);
    p.leg[1] = -p.leg[0];
    p.arm[0] = -0.5f * wave(t);
    p.arm[1] = -p.arm[0];
    return p;
}

// From standing into the first stride of the run, which begins with the legs together.
Pose start(float t) {
    Pose p = run(t);
    p.lean *= t;
    p.bob *= t;
    return p;
}

// A crouch, a leap with the arms thrown up and the right knee forward, then down again.
Pose jump(float t) {
    Pose p;
    const float air = std::sin(static_cast<float>(M_PI) * t);
    p.bob = t < 0.2f ? -0.1f * std::sin(static_cast<float>(M_PI) * t / 0.4f) : -0.1f * (1 - air);
    p.arm[0] = p.arm[1] = 2.2f * air;
    p.leg[0] = 0.6f * air;
    p.leg[1] = -0.3f * air;
    return p;
}

// Frame f of the animation: t runs from 0 at its first frame towards 1, reaching 1 at its
// last frame unless it loops (a loop's last frame leads back into its first).
Pose pose(const PlayerAnimation& a, int f) {
    const float span = static_cast<float>(a.last - a.first + (a.loops ? 1 : 0));
    const float t = (f - a.first) / span;
    const bool facingLeft = a.name[0] == 'l';
    const float half = static_cast<float>(M_PI);
    Pose p;
    if (std::strstr(a.name, "idle")) p = idle(t);
    else if (std::strstr(a.name, "start")) p = start(t);
    else if (std::strstr(a.name, "run")) p = run(t);
    else if (std::strstr(a.name, "jump")) p = jump(t);
    const float eased = t * t * (3 - 2 * t);
    if (std::strcmp(a.name, "turnleft") == 0) p.yaw = half * eased;
    else if (std::strcmp(a.name, "turnright") == 0) p.yaw = half * (1 - eased);
    else p.yaw = facingLeft ? half : 0;
    return p;
}

// Each joint's Euler angles (x, y, z) in a pose.
Vec3 rotation(const Pose& p, Joint j) {
    switch (j) {
    case HIP: return {0, p.yaw, 0};
    case SPINE: return {0, 0, p.lean};
    case HEAD: return {0, 0, -p.lean / 2};
    case RIGHT_ARM: return {0, 0, p.arm[0]};
    case LEFT_ARM: return {0, 0, p.arm[1]};
    case RIGHT_LEG: return {0, 0, p.leg[0]};
    case LEFT_LEG: return {0, 0, p.leg[1]};
    case JOINTS: break;
    }
    return {0, 0, 0};
}

// The key time of frame f in seconds: the smallest that the loader's truncation of
// time × fps brings back to f.
float keyTime(int f) {
    float time = f / PLAYER_FPS;
    while (static_cast<int>(time * PLAYER_FPS) < f) time = std::nextafter(time, 2 * time + 1);
    return time;
}

void addKeys(Ms3dWriter& model) {
    for (const PlayerAnimation& a : PLAYER_ANIMATIONS) {
        for (int f = a.first; f <= a.last; ++f) {
            const Pose p = pose(a, f);
            const float time = keyTime(f);
            // Every joint gets both kinds of key: posing reads both for each joint.
            for (int j = 0; j < JOINTS; ++j) {
                const Vec3 r = rotation(p, static_cast<Joint>(j));
                model.joints[j].rotations.push_back({time, {r.x, r.y, r.z}});
                model.joints[j].positions.push_back({time, {0, j == HIP ? p.bob : 0, 0}});
            }
        }
    }
}

} // namespace

bool writePlayer(const std::string& dir) {
    Ms3dWriter model;
    model.fps = PLAYER_FPS;
    model.frames = PLAYER_ANIMATIONS[9].last;
    model.materials.push_back(material("player", "../textures/player.tga", 10));
    for (const auto& joint : SKELETON) {
        model.joints.push_back({joint.name, joint.parent, {0, 0, 0}, {joint.position.x, joint.position.y, joint.position.z}});
    }
    MeshBuilder mesh(model);
    for (const Box& box : BOXES) addBox(mesh, box);
    addKeys(model);
    return saveModel(dir + "/player.ms3d", model);
}

} // namespace contentgen
