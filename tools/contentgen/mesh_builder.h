// Builds the vertices, triangles and one group of an MS3D model from flat-shaded faces.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bytes.h"
#include "ms3d_writer.h"

namespace contentgen {

struct Vec3 {
    float x, y, z;
};

// Texture coordinates as the engine uses them: MS3D keeps v negated.
struct UV {
    float u, v;
};

class MeshBuilder {
public:
    // Everything goes into the model's first group, which uses its first material.
    explicit MeshBuilder(Ms3dWriter& model) : m_model(model) {
        if (m_model.groups.empty()) m_model.groups.push_back({{}, 0, "mesh"});
    }

    uint16_t vertex(const Vec3& p, int8_t bone = -1) {
        m_model.vertices.push_back({p.x, p.y, p.z, bone});
        return static_cast<uint16_t>(m_model.vertices.size() - 1);
    }

    // A triangle whose three corners share the face normal.
    void triangle(const std::array<uint16_t, 3>& corners, const Vec3& normal, const std::array<UV, 3>& uv) {
        Ms3dTriangle t;
        t.vertices = corners;
        for (int k = 0; k < 3; ++k) {
            t.normals[k] = {normal.x, normal.y, normal.z};
            t.s[k] = uv[k].u;
            t.t[k] = -uv[k].v;
        }
        m_model.triangles.push_back(t);
        m_model.groups[0].triangles.push_back(static_cast<uint16_t>(m_model.triangles.size() - 1));
    }

private:
    Ms3dWriter& m_model;
};

// The model's one material, with a texture named relative to the model's own directory.
inline Ms3dMaterial material(const std::string& name, const std::string& texture, float shininess) {
    return {name, {0.3f, 0.3f, 0.3f, 1}, {0.9f, 0.9f, 0.9f, 1}, {0.4f, 0.4f, 0.4f, 1}, shininess, texture};
}

// False when the file cannot be written whole.
inline bool saveModel(const std::string& path, const Ms3dWriter& model) { return saveFile(path, model.bytes()); }

} // namespace contentgen
