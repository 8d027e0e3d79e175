#include "modelms3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "binaryreader.h"
#include "bone.h"
#include "boneanimation.h"
#include "mesh.h"
#include "modelfiles.h"
#include "objectdb/tulve.h"
#include "src/core/db.h"
#include "src/core/log.h"
#include "src/render/material.h"
#include "src/world/colour.h"
#include "src/world/matrix.h"
#include "src/world/quaternion.h"
#include "src/world/registry.h"

using tulve::Null;
using tulve::OID;

namespace qen {

namespace {

const int NAME = 32;
const int FILE_NAME = 128;
const int TEXTURE_NAME_USED = 32;
// Smallest records, for checking a count against the bytes left before anything is allocated.
const size_t VERTEX_SIZE = 15;
const size_t TRIANGLE_SIZE = 70;
const size_t GROUP_SIZE = 1 + NAME + 2 + 1;
const size_t MATERIAL_SIZE = 361;
const size_t JOINT_SIZE = 1 + 2 * NAME + 12 + 12 + 2 + 2;
const size_t KEY_SIZE = 16;

// A 16-bit count of records of at least recordSize bytes; 0, failing the reader, when the
// rest of the file cannot hold them, so nothing is allocated for a count the file lies about.
uint16_t records(BinaryReader& in, size_t recordSize) {
    uint16_t n;
    return in.count(recordSize, n) ? n : 0;
}

void readVertices(BinaryReader& in, ms3d_file& f) {
    f.vertices.resize(records(in, VERTEX_SIZE));
    for (ms3d_vertex& v : f.vertices) {
        in.skip(1); // flags
        in.floats(v.position, 3);
        v.bone = in.s8();
        in.skip(1); // reference count
    }
}

void readTriangles(BinaryReader& in, ms3d_file& f) {
    ms3d_triangles& t = f.triangles;
    t.count = records(in, TRIANGLE_SIZE);
    t.records = in.bytes(t.count * TRIANGLE_SIZE);
    t.usable.assign(t.count, 1);
}

void readGroups(BinaryReader& in, ms3d_file& f) {
    f.groups.resize(records(in, GROUP_SIZE));
    for (ms3d_group& g : f.groups) {
        in.skip(1 + NAME); // flags, name
        g.triangles.resize(records(in, 2));
        for (uint16_t& t : g.triangles) t = in.u16();
        g.material = in.s8();
    }
}

void readMaterials(BinaryReader& in, ms3d_file& f) {
    f.materials.resize(records(in, MATERIAL_SIZE));
    for (ms3d_material& m : f.materials) {
        in.text(m.name, NAME);
        in.floats(m.ambient, 4);
        in.floats(m.diffuse, 4);
        in.floats(m.specular, 4);
        in.skip(16); // emissive
        m.shininess = in.f32();
        in.skip(4 + 1); // transparency, mode
        in.text(m.texture, FILE_NAME);
        in.skip(FILE_NAME); // alpha map
    }
}

void readTimes(BinaryReader& in, ms3d_file& f) {
    f.fps = in.f32();
    f.time = in.f32();
    f.frames = static_cast<int32_t>(in.u32());
}

// Joint names become attribute names: spaces are not allowed in those.
void readName(BinaryReader& in, char* out) {
    in.text(out, NAME);
    for (char* c = out; *c; ++c) {
        if (*c == ' ') *c = '_';
    }
}

void readKeys(BinaryReader& in, ms3d_keys& keys, uint16_t count) {
    keys.count = count;
    keys.records = in.bytes(count * KEY_SIZE);
}

void readJoints(BinaryReader& in, ms3d_file& f) {
    f.joints.resize(records(in, JOINT_SIZE));
    for (ms3d_joint& j : f.joints) {
        in.skip(1); // flags
        readName(in, j.name);
        readName(in, j.parent);
        in.floats(j.rotation, 3);
        in.floats(j.position, 3);
        const uint16_t rotations = in.u16();
        const uint16_t positions = in.u16();
        if (!in.fits((rotations + positions) * KEY_SIZE)) return;
        readKeys(in, j.rotations, rotations);
        readKeys(in, j.positions, positions);
    }
}

// The sections in file order; the identifier and version are not checked.
const struct {
    const char* name;
    void (*read)(BinaryReader&, ms3d_file&);
} SECTIONS[] = {
    {"header", [](BinaryReader& in, ms3d_file&) { in.skip(10 + 4); }},
    {"vertices", readVertices},
    {"triangles", readTriangles},
    {"groups", readGroups},
    {"materials", readMaterials},
    {"animation times", readTimes},
    {"joints", readJoints},
};

// The name of the first section the bytes end inside; none when the file is whole.
const char* parse(const BaseModel::FileBytes& bytes, ms3d_file& file) {
    BinaryReader in(bytes.data(), bytes.size());
    for (const auto& section : SECTIONS) {
        section.read(in, file);
        if (in.failed()) return section.name;
    }
    return nullptr;
}

// Entries that name what the file does not hold are left out, each with a warning.
void checkIndices(ms3d_file& f) {
    const int joints = static_cast<int>(f.joints.size());
    for (size_t i = 0; i < f.vertices.size(); ++i) {
        int8_t& bone = f.vertices[i].bone;
        if (bone >= -1 && bone < joints) continue;
        cout << WARN << "MS3D vertex " << i << " names joint " << int(bone) << " of " << joints
             << "; it is left without a bone\n";
        bone = -1;
    }
    for (size_t i = 0; i < f.triangles.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const uint16_t v = f.triangles.vertex(i, k);
            if (v < f.vertices.size()) continue;
            cout << WARN << "MS3D triangle " << i << " uses vertex " << v << " of " << f.vertices.size()
                 << "; it is left out\n";
            f.triangles.usable[i] = 0;
            break;
        }
    }
    const int materials = static_cast<int>(f.materials.size());
    for (size_t i = 0; i < f.groups.size(); ++i) {
        ms3d_group& g = f.groups[i];
        std::erase_if(g.triangles, [&](uint16_t t) {
            if (t < f.triangles.size()) return !f.triangles.usable[t];
            cout << WARN << "MS3D group " << i << " lists triangle " << t << " of " << f.triangles.size()
                 << "; it is left out\n";
            return true;
        });
        if (g.material >= -1 && g.material < materials) continue;
        cout << WARN << "MS3D group " << i << " names material " << int(g.material) << " of " << materials
             << "; its mesh has none\n";
        g.material = -1;
    }
}

// Qz · Qy · Qx of Euler angles in radians, multiplied out.
inline Quaternion eulerRotation(const float angle[3]) {
    const float sx = std::sin(angle[0] / 2), cx = std::cos(angle[0] / 2);
    const float sy = std::sin(angle[1] / 2), cy = std::cos(angle[1] / 2);
    const float sz = std::sin(angle[2] / 2), cz = std::cos(angle[2] / 2);
    return {cz * cy * sx - sz * sy * cx, cz * sy * cx + sz * cy * sx, sz * cy * cx - cz * sy * sx,
            cz * cy * cx + sz * sy * sx};
}

Matrix rotation(const Quaternion& q) {
    Matrix m;
    q.createMatrix(m);
    return m;
}

Matrix translation(const Vector3D& v) {
    Matrix m;
    m[12] = v.x;
    m[13] = v.y;
    m[14] = v.z;
    return m;
}

// A key's time in seconds as a key-frame number, truncated; false when it is no number or
// beyond the frame range.
bool toFrame(float time, float fps, int& frame) {
    const float f = time * fps;
    if (!std::isfinite(f) || std::fabs(f) >= 2147483520.0f) {
        cout << WARN << "MS3D key at " << time << " s has no frame; it is left out\n";
        return false;
    }
    frame = static_cast<int>(f);
    return true;
}

// Calls visit(time, values) for each key, in file order.
template <typename Visit>
void eachKey(const ms3d_keys& keys, Visit visit) {
    BinaryReader in(keys.records, keys.count * KEY_SIZE);
    for (size_t i = 0; i < keys.count; ++i) {
        const float time = in.f32();
        float values[3];
        in.floats(values, 3);
        visit(time, values);
    }
}

// An attribute name for a name of the file; Null (with a warning) for one that cannot be.
OID attributeName(const char* what, const char* name) {
    const OID key = name[0] ? OID(name) : Null;
    if (key == Null) cout << WARN << "MS3D " << what << " '" << name << "' has no usable name; it is left out\n";
    return key;
}

} // namespace

// A record: flags (2 bytes), three vertex numbers, three corner normals, three s, three t,
// smoothing group and group index (1 byte each).
ms3d_triangle ms3d_triangles::operator[](size_t i) const {
    ms3d_triangle t;
    BinaryReader in(records + i * TRIANGLE_SIZE, TRIANGLE_SIZE);
    in.skip(2);
    for (uint16_t& v : t.vertices) v = in.u16();
    in.floats(&t.normals[0][0], 9);
    in.floats(t.s, 3);
    in.floats(t.t, 3);
    return t;
}

uint16_t ms3d_triangles::vertex(size_t i, int corner) const {
    const unsigned char* p = records + i * TRIANGLE_SIZE + 2 + 2 * corner;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

int ModelMS3D::readFile(const char* path, const FileBytes& bytes) {
    getDir(path);
    cout << "Loading '" << path << "'\n";
    ms3d_file file;
    if (const char* section = parse(bytes, file)) {
        cout << ERR << "The MS3D file '" << path << "' ends inside its " << section << "\n";
        m_refusal = std::string("it ends inside its ") + section;
        return 1;
    }
    checkIndices(file);
    cout << "fps: " << file.fps << "  time: " << file.time << "\n";
    m_model.Set(ix::fps, OID(file.fps));
    m_joints = static_cast<int32_t>(file.joints.size());
    std::vector<Bone*> bones(file.joints.size(), nullptr);
    if (!bones.empty()) describeAnimation(file.frames);
    for (size_t i = 0; i < bones.size(); ++i) bones[i] = makeJoint(file.joints[i], static_cast<int>(i), file.fps);
    for (const ms3d_group& group : file.groups) makeMesh(group, file, bones);
    return 0;
}

// The animation "default" plays every frame of the file's animation set, looping.
void ModelMS3D::describeAnimation(int32_t frames) const {
    const OID description = OID::Create();
    description.Set(ix::animset, ix::default_);
    description.Set(ix::start, OID(0));
    description.Set(ix::end, OID(frames));
    description.Set(ix::loop, tulve::True);
    DB::child(m_model, ix::animations).Set(ix::default_, description);
    m_model.Set(ix::animation, ix::default_);
}

Bone* ModelMS3D::makeJoint(const ms3d_joint& joint, int index, float fps) const {
    const OID name = attributeName("joint", joint.name);
    if (name == Null) return nullptr;
    Bone* bone = Resource::create<Bone>(DB::child(m_model, ix::bones), name);
    bone->m_index = index;
    const Bone* parent = parentOf(joint);
    if (parent) parent->addChild(name, bone);
    const Quaternion q = eulerRotation(joint.rotation);
    const Vector3D position(joint.position[0], joint.position[1], joint.position[2]);
    bone->m_local = translation(position) * rotation(q);
    bone->m_inverse = rotation(q.conjugate()) * translation(position * -1) * (parent ? parent->m_inverse : Matrix());
    addKeys(joint, name, fps);
    return bone;
}

// A joint whose parent is not there (not yet read, or itself) hangs from the root; none when
// a script made the model's root something other than a bone.
Bone* ModelMS3D::parentOf(const ms3d_joint& joint) const {
    if (joint.parent[0] && std::strcmp(joint.parent, joint.name) != 0) {
        const OID parent = m_model.Get(ix::bones).Get(OID(joint.parent));
        if (parent != Null) {
            if (Bone* bone = Resource::convert<Bone>(parent)) return bone;
        }
    }
    if (joint.parent[0]) cout << "Cant find bone '" << joint.parent << "'\n";
    if (m_model.Get(ix::root) == Null) Resource::create<Bone>(m_model, ix::root);
    return root();
}

// Rotation keys turn the bind rotation; position keys move from the bind position.
void ModelMS3D::addKeys(const ms3d_joint& joint, const OID& name, float fps) const {
    const OID set = DB::child(DB::child(m_model, ix::animationset), ix::default_);
    BoneAnimation* animation = nullptr;
    if (!joint.rotations.empty() || !joint.positions.empty()) {
        animation = Resource::create<BoneAnimation>(set, name);
        animation->reserve(joint.positions.count, joint.rotations.count);
    }
    const Quaternion bind = eulerRotation(joint.rotation);
    int frame;
    eachKey(joint.rotations, [&](float time, const float* angles) {
        if (toFrame(time, fps, frame)) animation->addKeyRot(frame, bind * eulerRotation(angles));
    });
    cout << "\n";
    const Vector3D position(joint.position[0], joint.position[1], joint.position[2]);
    eachKey(joint.positions, [&](float time, const float* offset) {
        if (toFrame(time, fps, frame)) animation->addKeyPos(frame, position + Vector3D(offset[0], offset[1], offset[2]));
    });
}

void ModelMS3D::makeMesh(const ms3d_group& group, const ms3d_file& file, const std::vector<Bone*>& bones) {
    const size_t count = 3 * group.triangles.size();
    auto vertices = std::make_unique_for_overwrite<Vertex[]>(count);
    // Without joints nothing moves a vertex: the mesh needs no skin.
    auto skin = bones.empty() ? nullptr : std::make_unique_for_overwrite<MeshSkin[]>(count);
    for (size_t j = 0; j < group.triangles.size(); ++j) {
        const ms3d_triangle t = file.triangles[group.triangles[j]];
        for (int k = 0; k < 3; ++k) {
            const ms3d_vertex& record = file.vertices[t.vertices[k]];
            const float* p = record.position;
            const float* n = t.normals[k];
            vertices[3 * j + k] = {p[0], p[1], p[2], n[0], n[1], n[2], t.s[k], -t.t[k], 0, 0, 0};
            if (skin) skin[3 * j + k] = {1.0f, record.bone < 0 ? nullptr : bones[record.bone]};
        }
    }
    Mesh* mesh = Resource::create<Mesh>();
    mesh->setVertices(static_cast<int>(count), std::move(vertices));
    if (skin) mesh->setSkin(1, std::move(skin));
    addMesh(mesh);
    if (group.material < 0) return;
    if (Material* m = material(file.materials[group.material])) mesh->setMaterial(m);
}

Material* ModelMS3D::material(const ms3d_material& record) const {
    const OID materials = DB::child(m_model, ix::materials);
    const OID name = attributeName("material", record.name);
    if (name == Null) return nullptr;
    const OID known = materials.Get(name);
    if (known != Null) return Resource::convert<Material>(known);
    Material* made = Resource::create<Material>(materials, name);
    const auto colour = [](const float* c) { return Colour(c[0], c[1], c[2], c[3]); };
    made->ambient(colour(record.ambient));
    made->diffuse(colour(record.diffuse));
    made->specular(colour(record.specular));
    made->getID().Set(ix::shininess, OID(record.shininess));
    if (record.texture[0]) addTexture(made, record.texture);
    return made;
}

// The texture file is looked for beside the model; only the name's first 32 characters count.
void ModelMS3D::addTexture(const Material* material, const char* name) const {
    attachTexture(material, dir(), std::string(name, strnlen(name, TEXTURE_NAME_USED)), file());
}

} // namespace qen
