/*
 * Reads a 3DS file by walking its chunk tree in a single pass from start to end. ChunkWalk reads
 * one header per step; for container chunks it moves only past the header, so their children are
 * read next as ordinary chunks. It collects each object's positions, texture coordinates and
 * faces, and writes material properties onto Materials kept under the model's materials. A new
 * object, and the end of the walk, turn the collected lists into a Mesh through createMesh. The
 * current material, its specular colour and its strength carry from chunk to chunk, so a colour or
 * shininess chunk applies to the material named last. Problems are logged and the chunk or list is
 * skipped; readFile always returns 0.
 */
#include "model3ds.h"

#include <algorithm>
#include <ios>
#include <memory>

#include "binaryreader.h"
#include "mesh.h"
#include "modelfiles.h"
#include "objectdb/tulve.h"
#include "src/core/db.h"
#include "src/core/log.h"
#include "src/render/material.h"
#include "src/world/colour.h"

using tulve::Null;
using tulve::OID;

namespace qen {

namespace {

enum ChunkId : uint16_t {
    MAIN = 0x4D4D,
    EDITOR = 0x3D3D,
    OBJECT = 0x4000,
    TRIANGLES = 0x4100,
    VERTICES = 0x4110,
    FACES = 0x4120,
    FACE_MATERIAL = 0x4130,
    TEXCOORDS = 0x4140,
    MATERIAL_NAME = 0xA000,
    AMBIENT = 0xA010,
    DIFFUSE = 0xA020,
    SPECULAR = 0xA030,
    SHININESS = 0xA040,
    SHININESS_STRENGTH = 0xA041,
    PERCENT_INT = 0x0030,
    PERCENT_FLOAT = 0x0031,
    TEXTURE_MAP = 0xA200,
    MAP_FILE = 0xA300,
    MATERIAL_BLOCK = 0xAFFF,
    KEYFRAMES = 0xB000,
    OBJECT_NODE = 0xB002,
};

// A chunk header is a 16-bit id followed by a 32-bit length that counts the header itself.
const size_t HEADER = 6;
// Name limits, terminating NUL included.
const size_t OBJECT_NAME = 50;
const size_t MATERIAL_NAME_SIZE = 20;
const size_t VERTEX_SIZE = 12;
const size_t FACE_SIZE = 8;
const size_t TEXCOORD_SIZE = 8;
const size_t COLOUR_BYTES = 3;
// Dividing by 256 maps a byte of 255 to about 0.996, not 1.
const float COLOUR_SCALE = 256;
// A shininess of 100 percent is the GL's sharpest highlight.
const float GL_SHININESS_MAX = 128;

// The percentage a shininess chunk holds in its first sub-chunk, as a fraction 0..1; none
// (negative) when it holds none.
float percentage(BinaryReader& data) {
    const uint16_t id = data.u16();
    data.u32(); // the sub-chunk's length
    // An integer percentage is read as signed, so a negative value becomes "none". A value of 150
    // is clamped to 100 and returns 1.
    const float value = id == PERCENT_INT ? static_cast<int16_t>(data.u16()) : id == PERCENT_FLOAT ? data.f32() : -1;
    return data.failed() || value < 0 ? -1 : std::min(value, 100.0f) / 100;
}

// Chunks whose children follow their header at once.
bool container(uint16_t id) {
    // For these ids step moves only past the header, so the next step reads the first child.
    switch (id) {
    case MAIN:
    case EDITOR:
    case TRIANGLES:
    case TEXTURE_MAP:
    case MATERIAL_BLOCK:
    case KEYFRAMES:
    case OBJECT_NODE:
        return true;
    default:
        return false;
    }
}

std::string underscored(std::string name) {
    // Both the material-name chunk and the face-material chunk pass names through here, so a name
    // with spaces, such as "Red Paint" → "Red_Paint", still matches as a key.
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

std::ostream& hex(std::ostream& out, uint16_t id) {
    // Restores decimal, lower-case output so later numbers on the stream are not printed in hex.
    return out << "0x" << std::hex << std::uppercase << id << std::dec << std::nouppercase;
}

// The objects and materials met on one pass over a file.
class ChunkWalk {
public:
    ChunkWalk(Model3DS& model, const Model3DS::FileBytes& bytes, const std::string& path)
        : m_model(model), m_bytes(bytes), m_path(path) {}

    void run() {
        size_t at = 0;
        // At least a whole header must remain; a trailing fragment shorter than six bytes is
        // ignored.
        while (m_bytes.size() - at >= HEADER && step(at)) {
        }
        // Builds the last object, whatever ended the walk, from what was collected so far.
        buildObject();
    }

private:
    // Acts on the chunk at at and moves at to the next header; false ends the walk.
    bool step(size_t& at) {
        BinaryReader header(m_bytes.data() + at, HEADER);
        const uint16_t id = header.u16();
        const uint32_t length = header.u32();
        // Such a length would never move at forward, so the walk stops instead.
        if (length < HEADER) return stop(id, at, "claims fewer bytes than its header");
        const size_t end = at + length;
        at += HEADER;
        if (container(id)) return true;
        // A chunk's data never reaches past the file's end.
        BinaryReader data(m_bytes.data() + at, std::min(end, m_bytes.size()) - at);
        // An object and a face list are followed by their children; their own data must fit.
        if (id == OBJECT) {
            // An object's name is read here and its sub-chunks follow at once.
            startObject(data);
            at += data.at();
            return true;
        }
        // After the face list come sub-chunks such as the face material. If the list does not fit,
        // the test below decides whether the whole chunk, children included, is skipped.
        if (id == FACES && readFaces(data)) {
            at += data.at();
            return true;
        }
        // A leaf reaching past the file's end stops the walk, because skipping it would leave at
        // beyond the data.
        if (end > m_bytes.size()) return stop(id, at - HEADER, "reaches past the end of the file");
        if (id != FACES) readLeaf(id, data, end - at);
        at = end;
        return true;
    }

    bool stop(uint16_t id, size_t at, const char* what) const {
        hex(cout << WARN << "The 3DS file '" << m_path << "' has a chunk ", id)
            << " at byte " << at << " that " << what << "; reading stops there\n";
        return false;
    }

    void readLeaf(uint16_t id, BinaryReader& data, size_t length) {
        switch (id) {
        case VERTICES:
            readList(data, VERTEX_SIZE, "vertex", m_positions, [](BinaryReader& d) {
                const float x = d.f32(), y = d.f32();
                return Vector3D(x, y, d.f32());
            });
            break;
        case TEXCOORDS:
            readList(data, TEXCOORD_SIZE, "texture coordinate", m_texcoords, [](BinaryReader& d) {
                const float u = d.f32();
                return Vector2D(u, d.f32());
            });
            break;
        case FACE_MATERIAL:
            // Only the group's name is read, not its face indices, so the whole object takes one
            // material: the last group named before it is built.
            m_groupMaterial = underscored(data.terminated(OBJECT_NAME));
            break;
        case MATERIAL_NAME:
            // A new material starts with no specular colour and full strength, so values from the
            // previous material do not carry over.
            m_material = m_model.material(underscored(data.terminated(MATERIAL_NAME_SIZE)));
            m_specular = Colour();
            m_strength = 1;
            break;
        case AMBIENT:
        case DIFFUSE:
        case SPECULAR:
            readColour(id, data, length);
            break;
        case SHININESS:
        case SHININESS_STRENGTH:
            readShininess(id, data);
            break;
        case MAP_FILE:
            if (Material* m = materialFor("texture map")) m_model.addTexture(m, data.terminated(MATERIAL_NAME_SIZE));
            break;
        default: // node headers and everything else: not used
            break;
        }
    }

    void startObject(BinaryReader& data) {
        // Objects without faces, such as lights or cameras, build nothing, but their lists are
        // still cleared.
        if (!m_faces.empty()) buildObject();
        m_positions.clear();
        m_texcoords.clear();
        m_faces.clear();
        // Reading past the name leaves data.at() at the object's first child.
        data.terminated(OBJECT_NAME); // not used
    }

    void buildObject() { m_model.createMesh(m_groupMaterial, m_faces, m_positions, m_texcoords); }

    // False, with the list left out, when the chunk cannot hold the faces it counts.
    bool readFaces(BinaryReader& data) {
        uint16_t n;
        if (!data.count(FACE_SIZE, n)) {
            cout << WARN << "A 3DS face list of " << n << " faces in '" << m_path << "' does not fit its chunk; it is left out\n";
            return false;
        }
        // Each record holds three corner indices and a flags word, eight bytes in all.
        m_faces.resize(3 * static_cast<size_t>(n));
        for (size_t i = 0; i < m_faces.size(); i += 3) {
            for (size_t k = 0; k < 3; ++k) m_faces[i + k] = data.u16();
            data.u16(); // flags
        }
        return true;
    }

    template <typename T, typename Read>
    void readList(BinaryReader& data, size_t size, const char* what, std::vector<T>& list, Read read) {
        uint16_t n;
        if (!data.count(size, n)) {
            cout << WARN << "A 3DS " << what << " list of " << n << " entries in '" << m_path
                 << "' does not fit its chunk; it is left out\n";
            return;
        }
        // The list is cleared only after the fit check, so a list that does not fit leaves the
        // earlier one in place.
        list.clear();
        for (uint16_t i = 0; i < n; ++i) list.push_back(read(data));
    }

    // The last three bytes of the chunk; a chunk with several colour records gives its last.
    void readColour(uint16_t id, BinaryReader& data, size_t length) {
        Material* m = materialFor("colour");
        if (!m) return;
        if (length < COLOUR_BYTES) {
            hex(cout << WARN << "A 3DS colour chunk ", id) << " in '" << m_path << "' holds no colour; it is left out\n";
            return;
        }
        // For a chunk of length 9 (a 6-byte sub-chunk header and 3 colour bytes) this seeks to
        // offset 6.
        data.seek(data.at() + length - COLOUR_BYTES);
        const float r = data.u8() / COLOUR_SCALE, g = data.u8() / COLOUR_SCALE, b = data.u8() / COLOUR_SCALE;
        const Colour colour(r, g, b, 1);
        if (id == AMBIENT) m->ambient(colour);
        if (id == DIFFUSE) m->diffuse(colour);
        if (id == SPECULAR) {
            m_specular = colour;
            // The colour is kept unscaled, so a strength chunk before or after it gives the same
            // result.
            m->specular(strengthened());
        }
    }

    // Shininess sets how sharp the highlight is; its strength scales the specular colour, so a
    // strength of 0 leaves the material without highlights whatever its specular colour.
    void readShininess(uint16_t id, BinaryReader& data) {
        Material* m = materialFor("shininess");
        const float fraction = percentage(data);
        if (!m || fraction < 0) return;
        if (id == SHININESS) {
            // A fraction of 0.5 stores 64.
            m->getID().Set(ix::shininess, OID(fraction * GL_SHININESS_MAX));
        } else {
            m_strength = fraction;
            m->specular(strengthened());
        }
    }

    Colour strengthened() const {
        return {m_specular.r * m_strength, m_specular.g * m_strength, m_specular.b * m_strength, 1};
    }

    Material* materialFor(const char* what) const {
        if (!m_material) cout << WARN << "A 3DS " << what << " in '" << m_path << "' belongs to no material; it is left out\n";
        return m_material;
    }

    Model3DS& m_model;
    const Model3DS::FileBytes& m_bytes;
    const std::string& m_path;
    std::vector<Vector3D> m_positions;
    std::vector<Vector2D> m_texcoords;
    std::vector<uint16_t> m_faces;
    // Not reset between objects: an object without a face material group takes the last one.
    std::string m_groupMaterial;
    Material* m_material = nullptr;
    // The current material's specular colour as the file gives it, and the strength it is scaled by.
    Colour m_specular;
    float m_strength = 1;
};

} // namespace

int Model3DS::readFile(const char* path, const FileBytes& bytes) {
    getDir(path);
    ChunkWalk(*this, bytes, path).run();
    return 0;
}

void Model3DS::createMesh(const std::string& material, const std::vector<uint16_t>& faces,
                          const std::vector<Vector3D>& positions, const std::vector<Vector2D>& texcoords) {
    // Sized for every face; skipped faces leave the tail unused, and count holds how many vertices
    // were written.
    auto vertices = std::make_unique_for_overwrite<Vertex[]>(faces.size());
    size_t count = 0;
    for (size_t i = 0; i + 2 < faces.size(); i += 3) {
        const uint16_t* face = &faces[i];
        // A face with any index past the position list is dropped whole, so the kept vertices stay
        // in whole triangles.
        if (std::any_of(face, face + 3, [&](uint16_t v) { return v >= positions.size(); })) {
            cout << WARN << "A 3DS face uses vertex " << *std::max_element(face, face + 3) << " of " << positions.size()
                 << "; it is left out\n";
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const Vector3D& p = positions[face[k]];
            // Missing texture coordinates become (0, 0).
            const Vector2D t = face[k] < texcoords.size() ? texcoords[face[k]] : Vector2D();
            // Normal and tangent start at zero; faceNormals below and setVertices fill them.
            vertices[count++] = {p.x, p.y, p.z, 0, 0, 0, t.x, t.y, 0, 0, 0};
        }
    }
    faceNormals(vertices.get(), static_cast<int>(count));
    Mesh* mesh = Resource::create<Mesh>();
    mesh->setVertices(static_cast<int>(count), std::move(vertices));
    const OID materials = m_model.Get(ix::materials);
    // An empty group name, or no materials object, gives Null instead of a lookup.
    const OID known = material.empty() || materials == Null ? Null : materials.Get(OID(material.c_str()));
    mesh->setMaterial(Resource::convert<Material>(known));
    addMesh(mesh);
}

Material* Model3DS::material(const std::string& name) {
    const OID key = name.empty() ? Null : OID(name.c_str());
    if (key == Null) {
        cout << WARN << "A 3DS material '" << name << "' has no usable name; it is left out\n";
        return nullptr;
    }
    const OID materials = DB::child(m_model, ix::materials);
    const OID known = materials.Get(key);
    // A material named twice reuses its first object, so later chunks overwrite its properties.
    if (known != Null) return Resource::convert<Material>(known);
    return Resource::create<Material>(materials, key);
}

void Model3DS::addTexture(const Material* material, const std::string& name) const {
    // dir() and file() are set by getDir in readFile, so this uses the path of the file now being
    // read.
    attachTexture(material, dir(), name, file());
}

} // namespace qen
