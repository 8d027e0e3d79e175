// Writes MS3D files (version 4, little-endian) from plain descriptions: vertices, triangles,
// groups, materials and joints with key frames. The content generator writes its models
// with it, and tests write the models they load.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace contentgen {

// A bone of -1 is written as the byte 0xff.
struct Ms3dVertex {
    float x = 0, y = 0, z = 0;
    int8_t bone = -1;
};

// Every corner has its own normal, which defaults to +z, and its own s and t.
struct Ms3dTriangle {
    std::array<uint16_t, 3> vertices{};
    std::array<std::array<float, 3>, 3> normals{{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}};
    std::array<float, 3> s{}, t{};
};

// A material of -1 leaves the group without a material.
struct Ms3dGroup {
    std::vector<uint16_t> triangles;
    int8_t material = -1;
    std::string name = "group";
};

struct Ms3dMaterial {
    std::string name{};
    std::array<float, 4> ambient{}, diffuse{}, specular{};
    float shininess = 0;
    std::string texture{};
};

struct Ms3dKey {
    float time;
    std::array<float, 3> value;
};

struct Ms3dJoint {
    std::string name{};
    std::string parent{};
    std::array<float, 3> rotation{}, position{};
    std::vector<Ms3dKey> rotations{}, positions{};
};

// bytes() writes the public fields in this order: vertices, triangles, groups, materials, the
// animation header, then joints.
class Ms3dWriter {
public:
    std::vector<Ms3dVertex> vertices;
    std::vector<Ms3dTriangle> triangles;
    std::vector<Ms3dGroup> groups;
    std::vector<Ms3dMaterial> materials;
    float fps = 24;
    float time = 0;
    int32_t frames = 0;
    std::vector<Ms3dJoint> joints;

    std::string bytes() const {
        std::string out;
        text(out, "MS3D000000", 10);
        i32(out, 4);
        // Every count is written as two bytes.
        u16(out, vertices.size());
        for (const Ms3dVertex& v : vertices) {
            // Each vertex is a flags byte of 0, the position, the bone byte, and a reference count
            // of 1.
            out += '\0';
            floats(out, {v.x, v.y, v.z});
            out += static_cast<char>(v.bone);
            out += '\1';
        }
        u16(out, triangles.size());
        for (const Ms3dTriangle& t : triangles) {
            u16(out, 0);
            for (uint16_t v : t.vertices) u16(out, v);
            for (const auto& n : t.normals) floats(out, {n[0], n[1], n[2]});
            floats(out, {t.s[0], t.s[1], t.s[2]});
            floats(out, {t.t[0], t.t[1], t.t[2]});
            // After the texture coordinates come a smoothing group of 1 and a group index of 0.
            out += '\1';
            out += '\0';
        }
        u16(out, groups.size());
        for (const Ms3dGroup& g : groups) {
            out += '\0';
            text(out, g.name, 32);
            u16(out, g.triangles.size());
            for (uint16_t t : g.triangles) u16(out, t);
            // The material index is a single byte, so -1 becomes 0xff.
            out += static_cast<char>(g.material);
        }
        u16(out, materials.size());
        for (const Ms3dMaterial& m : materials) {
            text(out, m.name, 32);
            for (const auto& c : {m.ambient, m.diffuse, m.specular}) floats(out, {c[0], c[1], c[2], c[3]});
            // Emissive is all zeros, then the shininess, then a transparency of 1.
            floats(out, {0, 0, 0, 0, m.shininess, 1});
            // The mode byte is 0.
            out += '\0';
            text(out, m.texture, 128);
            // The alpha map name is left empty.
            text(out, "", 128);
        }
        // Animation fps, current time and total frame count.
        floats(out, {fps, time});
        i32(out, frames);
        u16(out, joints.size());
        for (const Ms3dJoint& j : joints) {
            out += '\0';
            text(out, j.name, 32);
            text(out, j.parent, 32);
            floats(out, {j.rotation[0], j.rotation[1], j.rotation[2], j.position[0], j.position[1], j.position[2]});
            u16(out, j.rotations.size());
            u16(out, j.positions.size());
            // All rotation keys of a joint are written before any of its position keys, after both
            // counts.
            for (const auto* keys : {&j.rotations, &j.positions}) {
                for (const Ms3dKey& k : *keys) floats(out, {k.time, k.value[0], k.value[1], k.value[2]});
            }
        }
        return out;
    }

    void write(const std::string& path) const { save(path, bytes()); }

    static void save(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Where the vertex count stands: after the identifier and the version.
    static constexpr size_t VERTEX_COUNT_AT = 14;

private:
    // Low byte first; bits above 16 are dropped. Example: 300 gives 0x2c then 0x01.
    static void u16(std::string& out, size_t v) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>((v >> 8) & 0xff);
    }
    static void i32(std::string& out, int32_t v) {
        // The cast to unsigned writes negative values in two's complement, so -1 gives four 0xff
        // bytes.
        for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
    }
    static void floats(std::string& out, std::initializer_list<float> values) {
        for (float f : values) {
            uint32_t bits;
            // The float's bit pattern is copied, so 1.0f goes out as 00 00 80 3f.
            std::memcpy(&bits, &f, sizeof bits);
            i32(out, static_cast<int32_t>(bits));
        }
    }
    // Exactly size bytes: the text, cut or padded with NULs.
    static void text(std::string& out, const std::string& s, size_t size) {
        // text("gear", 32) gives four letters and 28 NULs. A name longer than size is cut with no
        // NUL left at the end.
        std::string field = s.substr(0, size);
        field.resize(size, '\0');
        out += field;
    }
};

} // namespace contentgen
