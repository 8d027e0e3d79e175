// Writes 3D Studio files for tests: a chunk is an id, its own data and its children, and its
// length is worked out from them unless a test gives a wrong one on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace testsupport::tds {

inline std::string u16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

inline std::string u32(uint32_t v) { return u16(static_cast<uint16_t>(v)) + u16(static_cast<uint16_t>(v >> 16)); }

inline std::string f32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return u32(bits);
}

// Text with its terminating NUL.
inline std::string cstr(const std::string& text) { return text + std::string(1, '\0'); }

struct Chunk3ds {
    uint16_t id;
    std::string data{};
    std::vector<Chunk3ds> children{};
    std::optional<uint32_t> length{}; // the length written, when not the true one

    std::string bytes() const {
        std::string content = data;
        for (const Chunk3ds& c : children) content += c.bytes();
        return u16(id) + u32(length.value_or(static_cast<uint32_t>(6 + content.size()))) + content;
    }
    void write(const std::string& path) const { save(path, bytes()); }
    static void save(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

// A vertex list (0x4110) of x, y, z triples.
inline Chunk3ds vertexList(const std::vector<std::vector<float>>& points) {
    std::string data = u16(static_cast<uint16_t>(points.size()));
    for (const auto& p : points) data += f32(p[0]) + f32(p[1]) + f32(p[2]);
    return {0x4110, data};
}

// A face list (0x4120) of index triples, each with a flags word, and the chunks inside it.
inline Chunk3ds faceList(const std::vector<std::vector<uint16_t>>& faces, std::vector<Chunk3ds> children = {}) {
    std::string data = u16(static_cast<uint16_t>(faces.size()));
    for (const auto& f : faces) data += u16(f[0]) + u16(f[1]) + u16(f[2]) + u16(7);
    return {0x4120, data, std::move(children)};
}

// A texture coordinate list (0x4140) of u, v pairs.
inline Chunk3ds texcoordList(const std::vector<std::vector<float>>& uvs) {
    std::string data = u16(static_cast<uint16_t>(uvs.size()));
    for (const auto& t : uvs) data += f32(t[0]) + f32(t[1]);
    return {0x4140, data};
}

// A face material group (0x4130): the material name and the group's face numbers.
inline Chunk3ds faceMaterial(const std::string& name) { return {0x4130, cstr(name) + u16(1) + u16(0)}; }

// An object (0x4000) holding one triangle mesh (0x4100) of the given chunks.
inline Chunk3ds object(const std::string& name, std::vector<Chunk3ds> mesh) {
    return {0x4000, cstr(name), {{0x4100, "", std::move(mesh)}}};
}

// A colour chunk holding one 24-bit colour record (0x0011).
inline Chunk3ds colour(uint16_t id, uint8_t r, uint8_t g, uint8_t b) {
    return {id, "", {{0x0011, std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)}}}};
}

// The main chunk (0x4D4D) with an editor chunk (0x3D3D) of the given chunks.
inline Chunk3ds file3ds(std::vector<Chunk3ds> editor, std::vector<Chunk3ds> after = {}) {
    std::vector<Chunk3ds> main{{0x3D3D, "", std::move(editor)}};
    for (Chunk3ds& c : after) main.push_back(std::move(c));
    return {0x4D4D, "", std::move(main)};
}

} // namespace testsupport::tds
