#include "modelx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "bone.h"
#include "boneanimation.h"
#include "mesh.h"
#include "objectdb/tulve.h"
#include "src/core/db.h"
#include "src/core/log.h"
#include "src/render/material.h"
#include "src/world/colour.h"
#include "src/world/matrix.h"
#include "src/world/quaternion.h"
#include "src/world/registry.h"
#include "textcursor.h"
#include "modelfiles.h"

using tulve::Null;
using tulve::OID;

namespace qen {

namespace {

// A text file starts with "xof 0303txt 0032": the encoding is named in these first bytes.
const size_t HEADER_LENGTH = 16;
const int TICKS_PER_SECOND = 4800;
const size_t WORD_LENGTH = 32;
const size_t NAME = 31;
const size_t FRAME_NAME = 32;
const size_t NAME_GAP = 32; // characters passed over between a block's name and its brace
const size_t QUOTE_GAP = 64;
// Longer quoted names than this are cut; real texture paths are far shorter.
const size_t QUOTED_NAME = 1024;
// Deeper frames than this are passed over, so a file cannot exhaust the stack.
const int MAX_FRAME_DEPTH = 256;
// More influences per vertex than any skin needs; a header asking more is not believed.
const int MAX_WEIGHTS = 16;

enum KeyType { ROTATION = 0, SCALE = 1, POSITION = 2, MATRIX = 4 };

// Block names are matched in any case: files write TextureFileName as often as TextureFilename.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The inverse of a transform made of rotation, scale and translation only.
Matrix inverseAffine(const Matrix& m) {
    const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    const float cofactors[9] = {e * i - f * h, c * h - b * i, b * f - c * e, f * g - d * i, a * i - c * g,
                                c * d - a * f, d * h - e * g, b * g - a * h, a * e - b * d};
    const float determinant = a * cofactors[0] + b * cofactors[3] + c * cofactors[6];
    Matrix inverse;
    if (determinant == 0) return inverse;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) inverse[column * 4 + row] = cofactors[row * 3 + column] / determinant;
    }
    const Vector3D t = inverse * Vector3D(-m[12], -m[13], -m[14]);
    inverse[12] = t.x;
    inverse[13] = t.y;
    inverse[14] = t.z;
    return inverse;
}

// An attribute name for a name of the file; Null for none and for text the database reads
// as something other than a name.
OID attributeName(const std::string& name) {
    if (name.empty()) return Null;
    if (std::strchr("\t\n #%(),:=[]{}<'", name[0])) {
        cout << WARN << "The .x name '" << name << "' cannot name an attribute; it is left unnamed\n";
        return Null;
    }
    return OID(name.c_str());
}

} // namespace

// The file's text and the failure of a read: a number that cannot be read fails the text,
// which from then on reads as ended.
class ModelX::Text {
public:
    explicit Text(std::string_view text) : m_in(text) {}

    bool end() const { return m_failed || m_in.end(); }
    // A number could not be read, or the text ended inside a block.
    bool broken() const { return m_failed || m_cut; }
    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }
    void cut() { m_cut = true; }
    size_t left() const { return end() ? 0 : m_in.left(); }
    // 0 at the end.
    char peek() const { return end() ? 0 : m_in.peek(); }
    char take() { return end() ? 0 : m_in.take(); }
    bool atLineEnd() const { return end() || m_in.atLineEnd(); }
    void skipSpace() {
        if (!end()) m_in.skipSpace();
    }
    void skipLine() {
        if (!end()) m_in.nextLine();
    }
    // Characters up to white space or a brace; the first limit are kept.
    std::string word(size_t limit) {
        std::string text;
        while (!end() && !TextCursor::space(peek()) && peek() != '{' && peek() != '}') {
            const char c = take();
            if (text.size() < limit) text.push_back(c);
        }
        return text;
    }
    // Takes characters up to and including stop, at most limit of them; false when stop was
    // not met, which leaves a closing brace untaken.
    bool skipPast(char stop, size_t limit) {
        for (size_t i = 0; i < limit && !end(); ++i) {
            if (peek() == '}' && stop != '}') return false;
            if (take() == stop) return true;
        }
        return false;
    }
    // A number after white space.
    template <typename T>
    T number() {
        skipSpace();
        T value = 0;
        if (end() || !m_in.number(value)) {
            m_failed = true;
            return 0;
        }
        return value;
    }
    // One ";" or "," after white space; anything else is left for the next read.
    void separator() {
        skipSpace();
        if (end()) m_failed = true;
        else if (peek() == ';' || peek() == ',') take();
    }
    float field() {
        const float value = number<float>();
        separator();
        return value;
    }
    int count() {
        const int value = number<int>();
        separator();
        return value;
    }

private:
    TextCursor m_in;
    bool m_failed = false;
    bool m_cut = false;
};

// One mesh block as read, before it is cut into meshes by material.
struct ModelX::MeshData {
    // A polygon's corners are indices [first, first + sides) of the index list.
    struct Face {
        size_t first;
        int sides;
        bool usable;
    };
    std::string name;
    std::vector<Vector3D> positions;
    std::vector<int> indices;
    std::vector<Face> faces;
    std::vector<Vector3D> normals;
    // The normal of each corner, in the order of indices, when the normals list them by face.
    std::vector<int> normalIndices;
    std::vector<Vector3D> texcoords;
    std::vector<int> faceMaterials;
    std::vector<Material*> materials;
    int maxWeights = 0; // 0 = no skin header
    std::vector<MeshSkin> skin;

    // Faces beyond the material list keep its last entry.
    int materialOf(size_t face) const {
        if (faceMaterials.empty()) return 0;
        return face < faceMaterials.size() ? faceMaterials[face] : faceMaterials.back();
    }
};

ModelX::ModelX(const OID& model) : BaseModel(model) {}

ModelX::~ModelX() = default;

void ModelX::setTemplates() {
    const std::pair<const char*, int> names[] = {
        {"FrameTransformMatrix", FRAME_TRANSFORM_MATRIX},
        {"Frame", FRAME},
        {"XSkinMeshHeader", SKIN_MESH_HEADER},
        {"MeshTextureCoords", MESH_TEXTURE_COORDS},
        {"MeshMaterialList", MESH_MATERIAL_LIST},
        {"MeshNormals", MESH_NORMALS},
        {"Mesh", MESH},
        {"Material", MATERIAL},
        {"SkinWeights", SKIN_WEIGHTS},
        {"TextureFilename", TEXTURE_FILENAME},
        {"AnimationSet", ANIMATION_SET},
        {"AnimationKey", ANIMATION_KEY},
        {"Animation", ANIMATION},
        {"Header", HEADER},
        {"template", TEMPLATE},
        {"VertexDuplicationIndices", VERTEX_DUPLICATION_INDICES},
        {"AnimTicksPerSecond", ANIM_TICKS_PER_SECOND},
    };
    m_templates.clear();
    for (const auto& [name, token] : names) m_templates.emplace(lowerCase(name), token);
}

int ModelX::readFile(const char* path, const FileBytes& bytes) {
    cout << "Loading '" << path << "'\n";
    getDir(path);
    const std::string_view head = bytes.text().substr(0, HEADER_LENGTH);
    if (head.find("txt") == std::string::npos) {
        cout << "Cant read binary .x files.\n";
        m_refusal = "it is a binary .x file; only text .x files are read";
        return -1;
    }
    m_text = std::make_unique<Text>(bytes.text().substr(head.size()));
    setTemplates();
    m_matCount = 100;
    m_joints = 0;
    Resource::create<Bone>(m_model, ix::root);
    for (int token; (token = getBlock()) != END_OF_FILE;) {
        switch (token) {
        case FRAME: readFrame({root(), Matrix()}, 0); break;
        case MESH: readMesh({root(), Matrix()}); break;
        case ANIMATION_SET: readAnimation(); break;
        case ANIM_TICKS_PER_SECOND: readTicks(); break;
        case COMMENT:
        case SPACE: break;
        case CLOSE:
            m_text->take();
            cout << WARN << "The .x file '" << path << "' closes a block it never opened; the brace is passed over\n";
            break;
        default: skipBlock();
        }
    }
    if (m_text->broken()) {
        cout << WARN << "The .x file '" << path
             << "' ends inside a block or has a number that cannot be read; what was read before stays\n";
    }
    m_text.reset();
    // Key times count ticks, 4800 a second unless the file or a script says otherwise.
    if (m_model.Get(ix::animationset) != Null && m_model.Get(ix::fps) == Null) m_model.Set(ix::fps, OID(TICKS_PER_SECOND));
    m_model.Set(ix::flipped, tulve::True);
    return 0;
}

int ModelX::getBlock() {
    Text& in = *m_text;
    if (in.end()) return END_OF_FILE;
    // A lone carriage return is white space too: a word must take at least one character.
    if (TextCursor::space(in.peek())) {
        in.take();
        return SPACE;
    }
    switch (in.peek()) {
    case '#':
    case '/': in.skipLine(); return COMMENT;
    case '{': return OPEN;
    case '}': return CLOSE;
    default: break;
    }
    const std::string word = in.word(WORD_LENGTH);
    if (in.end()) return END_OF_FILE;
    return m_templates.try_emplace(lowerCase(word), WORD).first->second;
}

bool ModelX::startBlock(std::string& name) {
    m_text->skipSpace();
    name = m_text->word(NAME);
    m_text->skipSpace();
    if (m_text->peek() == '{') return m_text->take() == '{';
    if (m_text->skipPast('{', NAME_GAP)) return true;
    m_text->cut();
    return false;
}

bool ModelX::startBlock() {
    std::string name;
    return startBlock(name);
}

// Nested blocks are counted rather than followed, so depth costs nothing.
void ModelX::endBlock() {
    int depth = 0;
    while (!m_text->end()) {
        const char c = m_text->take();
        if (c == '{') ++depth;
        if (c == '}' && depth-- == 0) return;
    }
    m_text->cut();
}

void ModelX::skipBlock() {
    if (m_text->skipPast('{', std::numeric_limits<size_t>::max())) endBlock();
}

std::string ModelX::reference(size_t limit) {
    m_text->take();
    std::string name;
    while (!m_text->end()) {
        const char c = m_text->take();
        if (c == '}') return name;
        if (!TextCursor::space(c) && name.size() < limit) name.push_back(c);
    }
    m_text->cut();
    return name;
}

std::string ModelX::quoted() {
    std::string name;
    if (!m_text->skipPast('"', QUOTE_GAP)) return name;
    while (!m_text->end() && !m_text->atLineEnd() && m_text->peek() != '}') {
        const char c = m_text->take();
        if (c == '"') break;
        if (name.size() < QUOTED_NAME) name.push_back(c);
    }
    return name;
}

Bone* ModelX::boneNamed(const std::string& name) const {
    const OID key = attributeName(name);
    if (key == Null) return Resource::create<Bone>();
    const OID bones = DB::child(m_model, ix::bones);
    const OID known = bones.Get(key);
    if (known != Null) {
        if (Bone* bone = Resource::convert<Bone>(known)) return bone;
    }
    return Resource::create<Bone>(bones, key);
}

void ModelX::readFrame(const Frame& parent, int depth) {
    std::string name;
    if (!startBlock(name)) return;
    if (depth >= MAX_FRAME_DEPTH) {
        cout << WARN << "The .x frame '" << name << "' lies deeper than " << MAX_FRAME_DEPTH
             << " frames; it is passed over\n";
        endBlock();
        return;
    }
    DB::child(m_model, ix::bones); // made even when only unnamed frames follow
    Bone* bone = boneNamed(name);
    const OID key = attributeName(name);
    if (key != Null && parent.bone) parent.bone->addChild(key, bone);
    bone->m_index = m_joints++;
    for (int token; (token = getBlock()) != END_OF_FILE && token != CLOSE;) {
        switch (token) {
        case FRAME_TRANSFORM_MATRIX:
            if (!startBlock()) break;
            for (int k = 0; k < 16; ++k) bone->m_local[k] = m_text->field();
            endBlock();
            break;
        case FRAME: readFrame({bone, parent.pose * bone->m_local}, depth + 1); break;
        case MESH: readMesh({bone, parent.pose * bone->m_local}); break;
        case OPEN: cout << DBG << "Mesh Reference '" << reference(NAME) << "'\n"; break;
        case COMMENT:
        case SPACE: break;
        default: skipBlock();
        }
    }
    endBlock();
}

void ModelX::readMesh(const Frame& frame) {
    MeshData mesh;
    if (!startBlock(mesh.name)) return;
    Text& in = *m_text;
    for (int n = in.count(), i = 0; i < n && !in.failed(); ++i) {
        const float x = in.field(), y = in.field(), z = in.field();
        in.separator();
        mesh.positions.emplace_back(x, y, z);
    }
    readFaces(mesh);
    for (int token; (token = getBlock()) != END_OF_FILE && token != CLOSE;) {
        switch (token) {
        case SKIN_MESH_HEADER: readSkinHeader(mesh); break;
        case MESH_TEXTURE_COORDS:
            if (!startBlock()) break;
            for (int n = in.count(), i = 0; i < n && !in.failed(); ++i) {
                const float u = in.field(), v = in.field();
                in.separator();
                mesh.texcoords.emplace_back(u, -v, 0);
            }
            endBlock();
            break;
        case MESH_MATERIAL_LIST: readMaterialList(mesh); break;
        case MESH_NORMALS: readNormals(mesh); break;
        case SKIN_WEIGHTS: readSkinWeights(mesh); break;
        case COMMENT:
        case SPACE: break;
        default: skipBlock();
        }
    }
    // A mesh whose lists were cut short is not built.
    if (!in.failed()) buildMeshes(mesh, frame);
    endBlock();
}

// Whole polygons are kept; a face naming a vertex the mesh does not have is left out.
void ModelX::readFaces(MeshData& mesh) {
    const int vertices = static_cast<int>(mesh.positions.size());
    for (int n = m_text->count(), f = 0; f < n && !m_text->failed(); ++f) {
        MeshData::Face face{mesh.indices.size(), 0, true};
        if (!readPolygon(mesh.indices, face.sides)) break;
        if (face.sides < 3) cout << "@war Polygon with " << face.sides << " sides detected!\n";
        const auto corners = mesh.indices.begin() + static_cast<long>(face.first);
        const auto bad = std::find_if(corners, mesh.indices.end(), [&](int i) { return i < 0 || i >= vertices; });
        face.usable = face.sides >= 3 && bad == mesh.indices.end();
        if (bad != mesh.indices.end()) {
            cout << WARN << "The .x mesh '" << mesh.name << "' has face " << f << " with vertex " << *bad << " of "
                 << vertices << "; it is left out\n";
        }
        mesh.faces.push_back(face);
    }
}

bool ModelX::readPolygon(std::vector<int>& indices, int& sides) {
    Text& in = *m_text;
    sides = in.count();
    // A count beyond what the rest of the text could hold is not believed.
    if (sides < 0 || static_cast<size_t>(sides) > in.left()) {
        in.fail();
        return false;
    }
    for (int k = 0; k < sides && !in.failed(); ++k) indices.push_back(in.count());
    in.separator();
    return !in.failed();
}

void ModelX::readNormals(MeshData& mesh) {
    if (!startBlock()) return;
    Text& in = *m_text;
    for (int n = in.count(), i = 0; i < n && !in.failed(); ++i) {
        const float x = in.field(), y = in.field(), z = in.field();
        in.separator();
        mesh.normals.emplace_back(x, y, z);
    }
    // Then the normal of every corner, listed face by face as the faces list their vertices.
    std::vector<int> indices;
    bool matches = true;
    const int faces = in.count();
    for (int f = 0, sides = 0; f < faces && !in.failed() && readPolygon(indices, sides); ++f) {
        matches = matches && static_cast<size_t>(f) < mesh.faces.size() && mesh.faces[static_cast<size_t>(f)].sides == sides;
    }
    const bool known = std::all_of(indices.begin(), indices.end(),
                                   [&](int i) { return i >= 0 && static_cast<size_t>(i) < mesh.normals.size(); });
    if (!in.failed() && matches && known && static_cast<size_t>(faces) == mesh.faces.size()) {
        mesh.normalIndices = std::move(indices);
    }
    endBlock();
}

void ModelX::readSkinHeader(MeshData& mesh) {
    if (!startBlock()) return;
    const int weights = m_text->number<int>();
    cout << "@dbg SkinHeader : max " << weights << " weights per vertex\n";
    mesh.maxWeights = 0;
    mesh.skin.clear();
    if (weights >= 1 && weights <= MAX_WEIGHTS) {
        mesh.maxWeights = weights;
        mesh.skin.assign(mesh.positions.size() * static_cast<size_t>(weights), MeshSkin{0, nullptr});
    } else {
        cout << WARN << "The .x mesh '" << mesh.name << "' asks " << weights << " weights per vertex, not 1 to "
             << MAX_WEIGHTS << "; it has no skin header\n";
    }
    endBlock();
}

void ModelX::readMaterialList(MeshData& mesh) {
    if (!startBlock()) return;
    Text& in = *m_text;
    const int materials = in.count();
    for (int n = in.count(), i = 0; i < n && !in.failed(); ++i) mesh.faceMaterials.push_back(in.count());
    mesh.materials.clear();
    for (int token; static_cast<int>(mesh.materials.size()) < materials &&
                    (token = getBlock()) != END_OF_FILE && token != CLOSE;) {
        if (token == MATERIAL) mesh.materials.push_back(readMaterial());
        if (token != OPEN) continue;
        const OID name = attributeName(reference(NAME));
        mesh.materials.push_back(Resource::convert<Material>(m_model.Get(ix::materials).Get(name)));
    }
    endBlock();
}

void ModelX::readSkinWeights(MeshData& mesh) {
    if (!startBlock()) return;
    if (mesh.maxWeights == 0) {
        cout << ERR << "Found SkinWeights block but no XSkinMeshHeader\n";
        endBlock();
        return;
    }
    Text& in = *m_text;
    const std::string name = quoted();
    in.separator();
    Bone* bone = boneNamed(name);
    std::vector<int> indices;
    for (int n = in.count(), i = 0; i < n && !in.failed(); ++i) indices.push_back(in.count());
    const size_t vertices = mesh.positions.size();
    const auto weights = static_cast<size_t>(mesh.maxWeights);
    for (const int index : indices) {
        const float weight = in.field();
        MeshSkin* free = nullptr;
        if (index >= 0 && static_cast<size_t>(index) < vertices) {
            MeshSkin* first = mesh.skin.data() + static_cast<size_t>(index) * weights;
            free = std::find_if(first, first + weights, [](const MeshSkin& s) { return s.weight == 0; });
            if (free == first + weights) free = nullptr;
        }
        if (!free) {
            cout << ERR << "Skin index too high\n";
            continue;
        }
        *free = {weight, bone};
    }
    for (int k = 0; k < 16; ++k) bone->m_inverse[k] = in.field();
    endBlock();
}

void ModelX::buildMeshes(const MeshData& mesh, const Frame& frame) {
    const bool withMaterials = !mesh.materials.empty();
    for (size_t first = 0, last; first < mesh.faces.size(); first = last) {
        if (!withMaterials) {
            last = mesh.faces.size();
            buildMesh(mesh, frame, first, last, nullptr);
            continue;
        }
        const int index = mesh.materialOf(first);
        for (last = first + 1; last < mesh.faces.size() && mesh.materialOf(last) == index;) ++last;
        cout << DBG << "Material " << index << " on " << last - first << " faces from " << first << "\n";
        Material* material = nullptr;
        if (index >= 0 && static_cast<size_t>(index) < mesh.materials.size()) {
            material = mesh.materials[static_cast<size_t>(index)];
        } else {
            cout << WARN << "The .x mesh '" << mesh.name << "' names material " << index << " of "
                 << mesh.materials.size() << "; its faces have none\n";
        }
        buildMesh(mesh, frame, first, last, material);
    }
}

// A polygon becomes a fan of triangles around its first corner, each wound the other way
// round. A mesh without a skin header follows its frame, unless that is the root: it is
// placed by the frame's bind pose and skinned wholly to the frame's bone, whose inverse
// undoes that pose again when the frame is animated.
void ModelX::buildMesh(const MeshData& mesh, const Frame& frame, size_t first, size_t last, Material* material) {
    std::vector<size_t> corners; // positions in the index list
    for (size_t f = first; f < last; ++f) {
        const MeshData::Face& face = mesh.faces[f];
        if (!face.usable) continue;
        for (int k = 1; k + 1 < face.sides; ++k) {
            corners.insert(corners.end(), {face.first, face.first + static_cast<size_t>(k + 1), face.first + static_cast<size_t>(k)});
        }
    }
    if (corners.empty()) return;
    const bool byFace = !mesh.normalIndices.empty();
    const bool normals = byFace || mesh.normals.size() == mesh.positions.size();
    const bool texcoords = mesh.texcoords.size() == mesh.positions.size();
    const bool follows = mesh.maxWeights == 0 && frame.bone != root();
    const size_t influences = mesh.maxWeights ? static_cast<size_t>(mesh.maxWeights) : 1;
    auto vertices = std::make_unique_for_overwrite<Vertex[]>(corners.size());
    std::unique_ptr<MeshSkin[]> skin;
    if (mesh.maxWeights || follows) skin = std::make_unique_for_overwrite<MeshSkin[]>(corners.size() * influences);
    if (follows) frame.bone->m_inverse = inverseAffine(frame.pose);
    for (size_t i = 0; i < corners.size(); ++i) {
        const auto c = static_cast<size_t>(mesh.indices[corners[i]]);
        Vector3D p = mesh.positions[c];
        Vector3D n = !normals ? Vector3D(0, 0, 0) : mesh.normals[byFace ? static_cast<size_t>(mesh.normalIndices[corners[i]]) : c];
        if (follows) {
            p = frame.pose * p;
            n = frame.pose * Vector3D(n.x, n.y, n.z) - frame.pose * Vector3D(0, 0, 0);
            const float length = std::sqrt(n.dot(n));
            if (length > 0) n = n * (1 / length);
        }
        const Vector3D t = texcoords ? mesh.texcoords[c] : Vector3D(0, 0, 0);
        vertices[i] = {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y, 0, 0, 0};
        if (mesh.maxWeights) std::copy_n(mesh.skin.data() + c * influences, influences, skin.get() + i * influences);
        else if (follows) skin[i] = {1.0f, frame.bone};
    }
    const OID name = attributeName(mesh.name);
    Mesh* made = name == Null ? Resource::create<Mesh>() : Resource::create<Mesh>(name);
    made->setVertices(static_cast<int>(corners.size()), std::move(vertices));
    if (skin) made->setSkin(static_cast<int>(influences), std::move(skin));
    if (material) made->setMaterial(material);
    addMesh(made);
}

Material* ModelX::readMaterial() {
    std::string name;
    if (!startBlock(name)) return nullptr;
    OID key = attributeName(name);
    if (key == Null) key = OID(("mat" + std::to_string(m_matCount++)).c_str());
    const OID materials = DB::child(m_model, ix::materials);
    const OID known = materials.Get(key);
    Material* material = known == Null ? nullptr : Resource::convert<Material>(known);
    if (!material) material = Resource::create<Material>(materials, key);
    Text& in = *m_text;
    const float r = in.field(), g = in.field(), b = in.field(), a = in.field();
    in.separator();
    material->diffuse(Colour(r, g, b, a));
    material->ambient(Colour(r / 2, g / 2, b / 2, a / 2));
    material->getID().Set(ix::shininess, OID(in.field()));
    const float sr = in.field(), sg = in.field(), sb = in.field();
    in.separator();
    material->specular(Colour(sr, sg, sb, 1));
    for (int k = 0; k < 3; ++k) in.field(); // emissive
    in.separator();
    for (int token; (token = getBlock()) != END_OF_FILE && token != CLOSE;) {
        if (token == OPEN) skipBlock();
        if (token != TEXTURE_FILENAME || !startBlock()) continue;
        attachTexture(material, dir(), quoted(), file());
        endBlock();
    }
    endBlock();
    return material;
}

// Key times count ticks; a script's own fps for the model wins.
void ModelX::readTicks() {
    if (!startBlock()) return;
    const int ticks = m_text->number<int>();
    if (!m_text->failed() && ticks > 0 && m_model.Get(ix::fps) == Null) m_model.Set(ix::fps, OID(ticks));
    endBlock();
}

// A set without a name is the animation set "default".
void ModelX::readAnimation() {
    std::string name;
    if (!startBlock(name)) return;
    OID key = attributeName(name);
    if (key == Null) key = ix::default_;
    const OID set = OID::Create();
    DB::child(m_model, ix::animationset).Set(key, set);
    int lo = 1, hi = 0;
    bool warned = false;
    for (int token; (token = getBlock()) != END_OF_FILE && token != CLOSE;) {
        if (token == OPEN) skipBlock();
        if (token != ANIMATION || !startBlock()) continue;
        BoneAnimation* animation = Resource::create<BoneAnimation>();
        for (int inner; (inner = getBlock()) != END_OF_FILE && inner != CLOSE;) {
            if (inner == ANIMATION_KEY) readAnimationKeys(animation, lo, hi, warned);
            if (inner != OPEN) continue;
            const OID frame = attributeName(reference(FRAME_NAME));
            if (frame != Null) set.Set(frame, animation->getID());
        }
        endBlock();
    }
    if (lo <= hi) {
        const OID description = OID::Create();
        description.Set(ix::animset, key);
        description.Set(ix::start, OID(lo));
        description.Set(ix::end, OID(hi));
        description.Set(ix::loop, tulve::True);
        DB::child(m_model, ix::animations).Set(key, description);
    }
    endBlock();
}

// The values of keys that make nothing are read by their count and dropped, so the next key
// starts in its place.
void ModelX::readAnimationKeys(BoneAnimation* track, int& lo, int& hi, bool& warned) {
    if (!startBlock()) return;
    Text& in = *m_text;
    const int type = in.count();
    for (int n = in.count(), i = 0; i < n && !in.failed(); ++i) {
        const int time = in.count();
        const int values = in.count();
        if (type == ROTATION) {
            const float w = in.field(), x = in.field(), y = in.field(), z = in.field();
            track->addKeyRot(time, Quaternion(x, y, z, -w));
        } else if (type == SCALE || type == POSITION) {
            const float x = in.field(), y = in.field(), z = in.field();
            if (type == SCALE) track->addKeyScale(time, Vector3D(x, y, z, 1));
            else track->addKeyPos(time, Vector3D(x, y, z, 1));
        } else {
            if (type == MATRIX && !warned) cout << "@war Matrix keys not supported!\n";
            warned = warned || type == MATRIX;
            for (int k = 0; k < values && !in.failed(); ++k) in.field();
        }
        in.separator();
        in.separator();
        if (in.failed()) break;
        hi = std::max(hi, time);
        lo = std::min(lo, time);
    }
    cout << "\n";
    endBlock();
}

} // namespace qen
