/*
 * Reads Wavefront OBJ text into meshes. Positions, normals and texture coordinates are collected
 * line by line. Each face line becomes triangles of fully expanded corners appended to m_corners.
 * A usemtl line, a group line or the end of the file turns the corners gathered so far into one
 * mesh with the material then in force. Material libraries are read into the model's materials
 * when their mtllib line is met, so a later usemtl finds them. Face indices resolve against the
 * lists read so far, so a face can only name vertices above it.
 */
#include "modelobj.h"

#include <algorithm>
#include <memory>

#include "materiallibrary.h"
#include "modelfiles.h"
#include "objectdb/tulve.h"
#include "src/core/log.h"
#include "src/render/material.h"
#include "src/world/registry.h"

using tulve::OID;

namespace qen {

namespace {

// The seventh character, after "usemtl", is taken as the blank before the name.
const size_t USE_KEYWORD = 7; // "usemtl "
const std::string_view LIBRARY_KEYWORD = "mtllib";
const size_t MATERIAL_NAME = 31;
const char* const DEFAULT_MATERIAL = "default";

// A number on the line after blanks; false when none is there.
template <typename T>
bool number(TextCursor& in, T& value) {
    in.skipBlanks();
    return in.number(value);
}

// The corner list of the file read last, handed to the next one: loading a set of models does
// not allocate and touch a new list for every file. A load that starts while another runs gets
// a list of its own; a list longer than KEPT_CORNERS is let go.
std::vector<Vertex> s_spareCorners;
const size_t KEPT_CORNERS = size_t(1) << 18; // 11 MiB

// Room for the corners of every face line, counted as quadrilaterals (two triangles), so the
// list is not moved as it grows.
size_t cornersToExpect(std::string_view text) {
    // Example: "f 1 2 3\nv 0 0 0\nf 2 3 4" holds two face lines, so 12 corners are reserved. Other
    // lines starting with f only make the guess larger.
    size_t faces = !text.empty() && text[0] == 'f';
    for (size_t at = text.find("\nf"); at != std::string_view::npos; at = text.find("\nf", at + 2)) ++faces;
    return 6 * faces;
}

} // namespace

int ModelOBJ::readFile(const char* path, const FileBytes& bytes) {
    getDir(path);
    TextCursor in(bytes.text());
    m_hasTexcoords = m_hasNormals = false;
    m_positions.clear();
    m_normals.clear();
    m_texcoords.clear();
    m_corners.swap(s_spareCorners);
    m_corners.clear();
    m_corners.reserve(cornersToExpect(bytes.text()));
    std::string material = DEFAULT_MATERIAL;
    while (!in.end()) {
        // When a line fails, reading stops, but the corners read before it still become a mesh
        // below.
        if (!readLine(in, material)) {
            cout << WARN << "The OBJ file '" << path << "' has a number that cannot be read on line " << in.line()
                 << "; reading stops there\n";
            break;
        }
        in.nextLine();
    }
    if (!m_corners.empty()) createMesh(material);
    // Hands the list back for the next load. Its contents are cleared on the next use, while its
    // capacity is kept.
    if (m_corners.capacity() <= KEPT_CORNERS) m_corners.swap(s_spareCorners);
    return 0;
}

bool ModelOBJ::readLine(TextCursor& in, std::string& material) {
    switch (in.peek()) {
    case 'm': {
        const int line = in.line();
        const std::string_view text = in.restOfLine();
        // "mtllib" must be followed by a blank, so a word such as "mtllibs" is not a library line.
        // restOfLine consumes the line either way.
        if (text.starts_with(LIBRARY_KEYWORD) && text.size() > LIBRARY_KEYWORD.size() &&
            TextCursor::blank(text[LIBRARY_KEYWORD.size()])) {
            readLibraries(text.substr(LIBRARY_KEYWORD.size()), line);
        }
        return true;
    }
    case 'u':
        // A line shorter than "usemtl " stops at its end and leaves an empty name, which
        // sectionMaterial maps to the default material.
        for (size_t i = 0; i < USE_KEYWORD && !in.atLineEnd(); ++i) in.take();
        // Corners read before the switch form a mesh with the old material. Only the faces after
        // this line take the new one.
        if (!m_corners.empty()) createMesh(material);
        material = in.restOfLine().substr(0, MATERIAL_NAME);
        return true;
    case 'g': // a group starts a section of its own, keeping the material
        in.take();
        // Only "g" followed by a blank or the line end counts as a group. Checking for corners
        // keeps consecutive group lines from making empty meshes.
        if (TextCursor::blank(in.peek()) || in.atLineEnd()) {
            if (!m_corners.empty()) createMesh(material);
        }
        return true;
    case 'f':
        in.take();
        readFace(in);
        return true;
    case 'v':
        in.take();
        return readVector(in);
    default: // comments, groups, object names, material libraries, smoothing groups
        return true;
    }
}

void ModelOBJ::readFace(TextCursor& in) {
    const int line = in.line();
    m_face.clear();
    while (!in.atLineEnd()) {
        // Characters that cannot start a number, such as blanks, are stepped over one at a time.
        if (!in.atNumber()) {
            in.take();
            continue;
        }
        // emplace_back makes the corner that getFace fills. A number that cannot be read drops the
        // whole face, not just that corner.
        if (!getFace(in, m_face.emplace_back())) {
            m_face.clear();
            break;
        }
    }
    if (m_face.size() >= 3) {
        cutFace(line);
        return;
    }
    cout << WARN << "The OBJ file '" << file() << "' has a face on line " << line
         << " without three corners that can be read; it is left out\n";
}

void ModelOBJ::cutFace(int line) {
    const auto named = [&](const Corner& c) { return usable(c, line); };
    // A triangle, or a face with a corner naming nothing, is fanned from its first corner: a b c d
    // gives (a b c) and (a c d). emitTriangle then drops only the fans that contain a bad corner.
    // Other faces have every position valid, so their outline can be cut by m_cutter into index
    // triples of the face.
    if (m_face.size() == 3 || !std::all_of(m_face.begin(), m_face.end(), named)) {
        for (size_t k = 2; k < m_face.size(); ++k) emitTriangle(m_face[0], m_face[k - 1], m_face[k], line);
        return;
    }
    m_outline.clear();
    for (const Corner& c : m_face) m_outline.push_back(m_positions[static_cast<size_t>(c.v)]);
    m_cuts.clear();
    m_cutter.cut(m_outline, m_cuts);
    // Only complete triples are used. Trailing indices that do not fill a triple are ignored.
    for (size_t k = 0; k + 2 < m_cuts.size(); k += 3) {
        emitTriangle(m_face[static_cast<size_t>(m_cuts[k])], m_face[static_cast<size_t>(m_cuts[k + 1])],
                     m_face[static_cast<size_t>(m_cuts[k + 2])], line);
    }
}

bool ModelOBJ::readVector(TextCursor& in) {
    const char kind = in.peek();
    Vector3D v(0, 0, 0);
    // For "v", the blank stays in place and number() skips it. Kinds other than vt, vn and v (for
    // example vp) read nothing and return true.
    if (kind == 'n' || kind == 't') in.take();
    if (kind == 't') {
        // A third texture coordinate, if present, is left on the line and ignored.
        if (!number(in, v.x) || !number(in, v.y)) return false;
        m_texcoords.emplace_back(v.x, v.y);
        m_hasTexcoords = true;
    } else if (kind == 'n' || TextCursor::blank(kind)) {
        if (!number(in, v.x) || !number(in, v.y) || !number(in, v.z)) return false;
        (kind == 'n' ? m_normals : m_positions).push_back(v);
        if (kind == 'n') m_hasNormals = true;
    }
    return true;
}

bool ModelOBJ::getFace(TextCursor& in, Corner& corner) const {
    corner = Corner();
    int64_t index;
    if (!number(in, index)) return false;
    corner.v = fromFile(index, m_positions.size());
    if (in.peek() != '/') return true;
    in.take();
    // In "1//3" no number follows the first slash, so the normal comes after the second slash.
    if (in.atNumber()) {
        if (!number(in, index)) return false;
        // Without texture coordinates the number after one slash is the normal.
        if (m_hasTexcoords) corner.t = fromFile(index, m_texcoords.size());
        else corner.n = fromFile(index, m_normals.size());
    }
    if (in.peek() != '/') return true;
    in.take();
    if (in.atNumber()) {
        if (!number(in, index)) return false;
        corner.n = fromFile(index, m_normals.size());
    }
    return true;
}

// Example with 5 entries read: 3 gives 2, -1 gives 4, -8 is clamped to -1, and 0 gives -1. An
// index of -1 names no entry.
int64_t ModelOBJ::fromFile(int64_t index, size_t size) {
    if (index > 0) return index - 1;
    if (index < 0) return std::max<int64_t>(static_cast<int64_t>(size) + index, -1);
    return -1;
}

bool ModelOBJ::usable(const Corner& corner, int line) const {
    const auto names = [&](int64_t index, size_t size, bool used, const char* what) {
        // A kind the file never supplies is not checked, and emitTriangle does not read it either.
        if (!used || index == Corner::NONE || (index >= 0 && static_cast<size_t>(index) < size)) return true;
        cout << WARN << "OBJ line " << line << ": a corner names no " << what << " of the " << size
             << " read; its triangle is left out\n";
        return false;
    };
    return names(corner.v, m_positions.size(), true, "position") &&
           names(corner.t, m_texcoords.size(), m_hasTexcoords, "texture coordinate") &&
           names(corner.n, m_normals.size(), m_hasNormals, "normal");
}

// Corners without a texture or normal index get (0, 0) and (0, 0, 0).
void ModelOBJ::emitTriangle(const Corner& a, const Corner& b, const Corner& c, int line) {
    // One bad corner drops only this triangle; the face's other triangles are still emitted.
    if (!usable(a, line) || !usable(b, line) || !usable(c, line)) return;
    for (const Corner* corner : {&a, &b, &c}) {
        const Corner& c = *corner;
        const Vector3D& p = m_positions[static_cast<size_t>(c.v)];
        Vertex v{p.x, p.y, p.z, 0, 0, 0, 0, 0, 0, 0, 0};
        if (m_hasNormals && c.n != Corner::NONE) {
            const Vector3D& n = m_normals[static_cast<size_t>(c.n)];
            v.nx = n.x;
            v.ny = n.y;
            v.nz = n.z;
        }
        if (m_hasTexcoords && c.t != Corner::NONE) {
            v.u = m_texcoords[static_cast<size_t>(c.t)].x;
            v.v = m_texcoords[static_cast<size_t>(c.t)].y;
        }
        m_corners.push_back(v);
    }
}

void ModelOBJ::createMesh(const std::string& material) {
    // m_hasNormals is set for the whole file, so once any vn line is read, no section gets
    // computed normals.
    if (!m_hasNormals) faceNormals(m_corners.data(), static_cast<int>(m_corners.size()));
    auto vertices = std::make_unique_for_overwrite<Vertex[]>(m_corners.size());
    // Copying, rather than moving, lets m_corners keep its capacity for the next section and for
    // the next file.
    std::copy(m_corners.begin(), m_corners.end(), vertices.get());
    Mesh* mesh = Resource::create<Mesh>();
    mesh->setVertices(static_cast<int>(m_corners.size()), std::move(vertices));
    mesh->setMaterial(sectionMaterial(material));
    m_corners.clear();
    addMesh(mesh);
}

Material* ModelOBJ::sectionMaterial(const std::string& name) const {
    // The model's own material of that name, for example one read from its mtllib, wins over a
    // global resource with the same name.
    const OID key = name.empty() ? ix::default_ : OID(name.c_str());
    const OID own = m_model.Get(ix::materials).Get(key);
    return own != tulve::Null ? Resource::convert<Material>(own) : Resource::get<Material>(key);
}

std::string ModelOBJ::nothingRead() const {
    if (m_positions.empty()) return "it holds no vertices";
    return "it holds " + std::to_string(m_positions.size()) + " points but no faces";
}

// Names are separated by blanks; each is looked for beside the model, in any letter case.
void ModelOBJ::readLibraries(std::string_view names, int line) {
    TextCursor in(names);
    while (!in.end()) {
        in.skipBlanks();
        std::string name;
        while (!in.end() && !TextCursor::blank(in.peek())) name.push_back(in.take());
        if (name.empty()) continue;
        const std::string path = findModelFile(dir(), name);
        if (path.empty()) {
            cout << WARN << "The OBJ file '" << file() << "' names on line " << line << " the material library '"
                 << name << "', which is not there; its materials are left out\n";
            continue;
        }
        readLibrary(path);
    }
}

void ModelOBJ::readLibrary(const std::string& path) {
    FileBytes bytes;
    if (!bytes.read(path.c_str())) {
        cout << WARN << "The material library '" << path << "' of the OBJ file '" << file() << "' cannot be read\n";
        return;
    }
    // The library's materials are added to this model's record, with path passed to
    // MaterialLibrary.
    MaterialLibrary(m_model, path).read(bytes.text());
}

} // namespace qen
