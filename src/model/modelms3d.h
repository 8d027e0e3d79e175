// The loader of version-4 MS3D files (little-endian): one mesh per group with a one-bone skin,
// one material per material record used, the joints as bones with their bind poses and their
// key frames as the animation set "default", described by the animation "default".
#pragma once

#include <cstdint>
#include <vector>

#include "model.h"

namespace qen {

class Bone;
class Material;

// The records of the file as read; names are cut at 32 characters and always terminated.
struct ms3d_vertex {
    float position[3];
    int8_t bone; // -1 = none
};

struct ms3d_triangle {
    uint16_t vertices[3];
    float normals[3][3];
    float s[3];
    float t[3];
};

// The triangle records stay in the file's bytes, 70 each: a mesh decodes those its group lists,
// so a large file is not copied into a second array of records first.
struct ms3d_triangles {
    const unsigned char* records = nullptr;
    size_t count = 0;
    std::vector<uint8_t> usable; // per triangle: every corner names a vertex of the file

    size_t size() const { return count; }
    ms3d_triangle operator[](size_t i) const;
    // The vertex number at one corner of triangle i, without decoding the rest.
    uint16_t vertex(size_t i, int corner) const;
};

struct ms3d_group {
    std::vector<uint16_t> triangles;
    int8_t material; // -1 = none
};

struct ms3d_material {
    char name[33];
    float ambient[4], diffuse[4], specular[4];
    float shininess;
    char texture[129];
};

// Key records stay in the file's bytes, 16 each, decoded as the animation is built: the time
// in seconds, then three values (Euler angles for a rotation key, an offset from the bind
// position for a position key).
struct ms3d_keys {
    const unsigned char* records = nullptr;
    size_t count = 0;

    bool empty() const { return count == 0; }
};

struct ms3d_joint {
    char name[33];
    char parent[33]; // empty for a top-level joint
    float rotation[3];
    float position[3];
    ms3d_keys rotations, positions;
};

struct ms3d_file {
    std::vector<ms3d_vertex> vertices;
    ms3d_triangles triangles;
    std::vector<ms3d_group> groups;
    std::vector<ms3d_material> materials;
    float fps = 0;
    float time = 0;
    int32_t frames = 0;
    std::vector<ms3d_joint> joints;
};

class ModelMS3D : public BaseModel {
public:
    using BaseModel::BaseModel;

    // 0 after reading the file; 1 when it ends before its joints do (nothing is made then). Entries naming what the file does not hold are left out.
    int readFile(const char* path, const FileBytes& bytes) override;
    // The mesh of one group; bones is indexed by joint number.
    void makeMesh(const ms3d_group& group, const ms3d_file& file, const std::vector<Bone*>& bones);

private:
    void describeAnimation(int32_t frames) const;
    // The bone of joint index, attached to its parent, with its key frames; none for a joint
    // without a usable name.
    Bone* makeJoint(const ms3d_joint& joint, int index, float fps) const;
    Bone* parentOf(const ms3d_joint& joint) const;
    void addKeys(const ms3d_joint& joint, const tulve::OID& name, float fps) const;
    // The model's material of that name, made from the record when the model has none yet.
    Material* material(const ms3d_material& record) const;
    void addTexture(const Material* material, const char* name) const;
};

} // namespace qen
