/*
 * Binds a database model object to a model file and keeps it loaded. Setting the filename fires
 * the definition installed in the constructor; OnTrigger then calls changeFilename, which picks a
 * loader from the extension table, and load, which reads the file whole, refuses UTF-16 text, runs
 * the loader and reports failure. A FileWatch callback calls reload when the file changes. reload
 * reads into a separate trial object and copies its attributes onto the model only on success.
 * BaseModel keeps per-load counters, plus the bounding box and sphere that AABB and sphere cache
 * in it.
 */
#include "model.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>

#include "bone.h"
#include "mesh.h"
#include "model3ds.h"
#include "modelms3d.h"
#include "modelobj.h"
#include "modelx.h"
#include "objectdb/tulve.h"
#include "src/core/db.h"
#include "src/core/file.h"
#include "src/core/filewatch.h"
#include "src/core/log.h"
#include "src/platform/posix_file.h"
#include "src/render/material.h"
#include "src/world/resourceorigins.h"

using tulve::Null;
using tulve::OID;

namespace qen {

namespace {

// The bounds start inverted at these corners, so the first vertex seen replaces both.
const float FAR_CORNER = 10000;
// The key under which the filename definition is installed; OnTrigger acts only when this key
// fires.
const int NOTIFY_FILENAME = 0;

template <typename Loader>
BaseModel* makeLoader(const OID& model) {
    return new Loader(model);
}

// The formats by their files' last extension.
struct Format {
    const char* extension;
    BaseModel* (*make)(const OID&);
};
// Adding a format takes an entry here and a BaseModel subclass whose constructor takes the model
// OID.
const Format FORMATS[] = {
    {".obj", &makeLoader<ModelOBJ>},
    {".3ds", &makeLoader<Model3DS>},
    {".x", &makeLoader<ModelX>},
    {".ms3d", &makeLoader<ModelMS3D>},
};

// The format of the file's last extension, in any case; none for a name we do not read.
const Format* formatOf(const std::string& name) {
    const std::string extension = lastExtension(name);
    const auto format = std::find_if(std::begin(FORMATS), std::end(FORMATS),
                                     [&](const Format& f) { return extension == f.extension; });
    // The end iterator means no match, reported as null.
    return format == std::end(FORMATS) ? nullptr : format;
}

// What a loader writes into a model object, which a model loaded again gives up first. The
// animations object also holds a script's own descriptions: the loader's are added to it.
const OID* const LOADED[] = {&ix::meshes, &ix::materials, &ix::bones, &ix::root, &ix::animationset};

// The first integer key from 0 that the meshes object does not hold.
int32_t listedMeshes(const OID& model) {
    const OID meshes = model.Get(ix::meshes);
    int32_t n = 0;
    // With no meshes object there is nothing to count. Otherwise keys 0, 1, 2 give 3, and keys 0,
    // 1, 3 give 2, because counting stops at the first gap.
    if (meshes == Null) return n;
    while (meshes.Get(OID(n)) != Null) ++n;
    return n;
}

// Text that starts with a UTF-16 byte order mark, or whose first characters alternate with NULs.
bool utf16(std::string_view text) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return true;
    // Catches byte-order-less little-endian UTF-16 such as "A\0B\0"; fewer than four bytes never
    // match.
    return text.size() >= 4 && text[0] != 0 && text[1] == 0 && text[2] != 0 && text[3] == 0;
}

} // namespace

// BaseModel ----------------------------------------------------------------

BaseModel::BaseModel(const OID& model)
    : m_meshes(listedMeshes(model)), m_model(model), m_sphereCentre(0, 0, 0, 1), m_boxMax(0, 0, 0, 1),
      m_boxMin(0, 0, 0, 1) {}

void BaseModel::getDir(const char* path) {
    m_file = path;
    m_dir = path;
    const size_t separator = m_dir.find_last_of("/\\");
    // "models/car.obj" gives "models/" and "car.obj" gives "". The separator is kept, so a texture
    // name can be appended directly.
    m_dir.resize(separator == std::string::npos ? 0 : separator + 1);
}

void BaseModel::addMesh(const Mesh* mesh) {
    // The count before the increment is the key, so meshes are listed as 0, 1, 2, …, which is what
    // listedMeshes counts and Model::mesh looks up.
    DB::child(m_model, ix::meshes).Set(OID(m_meshes), mesh->getID());
    ++m_meshes;
    // Model::read compares this total before and after a read to tell whether the file gave any
    // triangles.
    m_vertices += mesh->count();
}

bool BaseModel::FileBytes::read(const char* path) {
    // An empty file fails here as well, so it is reported as unreadable before any loader sees it.
    return platform::readWholeFile(path, m_data, m_size) && m_size > 0;
}

Bone* BaseModel::root() const {
    const OID bone = m_model.Get(ix::root);
    return bone == Null ? nullptr : Resource::convert<Bone>(bone);
}

// Model --------------------------------------------------------------------

void Model::initialise() { DB::child(tulve::QEN, ix::models); }

// Installing the watch evaluates it: a model whose filename is already set loads now.
Model::Model(const OID& object) : Resource(object) {
    m_oid.Define(OID(NOTIFY_FILENAME), new tulve::Definition(object(ix::filename)));
}

void Model::OnTrigger(const OID&, const OID& key, const OID&, const OID&) {
    // Triggers under any other key are ignored.
    if (key.isInt() && key.toInt() == NOTIFY_FILENAME) changeFilename();
}

std::string Model::filename() const {
    return static_cast<const char*>(tulve::tstring(getID().Get(ix::filename)));
}

Model::~Model() { FileWatch::forget(this); }

void Model::changeFilename() {
    if (const Format* format = formatOf(filename())) m_loader.reset(format->make(getID()));
    else ResourceOrigins::error(getID(), "Model format not supported: " + filename() +
                                             " (models are .ms3d, .x, .3ds and .obj files)");
    // load runs even when no format matched, so the failure is recorded and the file is still
    // watched.
    load();
}

void Model::load() {
    const std::string name = filename();
    // Without a loader the line naming the format was the message.
    m_failure = m_loader ? read(*m_loader, getID(), name) : "its format is not one of the model formats";
    // The watch is installed whatever the outcome, so repairing a broken file reloads it.
    FileWatch::watch(name, this, [this] { return reload(); });
    // A missing loader was already reported by changeFilename; this avoids a second message.
    if (m_loader && !m_failure.empty()) ResourceOrigins::error(getID(), "Could not load " + name + ": " + m_failure);
    Vector3D centre;
    float radius;
    // Recomputes at once so the cached box and sphere describe the vertices just read.
    sphere(centre, radius, true);
}

// The file is read whole before its loader sees it, so an empty file is refused unread.
std::string Model::read(BaseModel& loader, const OID& into, const std::string& name) const {
    BaseModel::FileBytes bytes;
    if (!bytes.read(name.c_str())) {
        const std::string why = unreadable(name);
        return why.empty() ? "it cannot be read" : why;
    }
    if (utf16(bytes.text())) return "it is UTF-16 text; the loaders read ASCII or UTF-8";
    const int64_t before = loader.vertices();
    if (loader.readFile(name.c_str(), bytes) != 0) return loader.refusal();
    // Counts as a success when the read added vertices or when an animation set exists, so a file
    // holding only animations is accepted.
    if (loader.vertices() > before || into.Get(ix::animationset) != Null) return "";
    return loader.nothingRead();
}

std::string Model::reload() {
    const std::string name = filename();
    const Format* format = formatOf(name);
    if (!format) return "its format is not one of the model formats";
    // The trial loader writes into this fresh object, so a file that fails leaves the live model
    // untouched.
    const OID trial = OID::Create();
    std::unique_ptr<BaseModel> loader(format->make(trial));
    const std::string why = read(*loader, trial, name);
    if (!why.empty()) return why + "; the old model stays";
    const OID model = getID();
    // Clearing these keys first keeps parts of the old model, such as bones, that the new file
    // lacks from surviving.
    for (const OID* key : LOADED) model.Set(*key, Null);
    for (const OID& key : attributeKeys(trial)) {
        // Animations are skipped here and merged key by key below. The script's own entries
        // survive; a loaded entry with the same key replaces it.
        if (key != ix::animations) model.Set(key, trial.Get(key));
    }
    const OID animations = trial.Get(ix::animations);
    for (const OID& key : attributeKeys(animations)) DB::child(model, ix::animations).Set(key, animations.Get(key));
    // The new loader comes with zeroed cached bounds, which the sphere call below recomputes.
    m_loader = std::move(loader);
    m_failure.clear();
    Vector3D centre;
    float radius;
    sphere(centre, radius, true);
    return "";
}

Mesh* Model::mesh(int i) const { return Resource::get<Mesh>(getID().Get(ix::meshes), OID(i)); }

Bone* Model::bone(const OID& name) const { return Resource::get<Bone>(getID().Get(ix::bones), name); }

Material* Model::material(const OID& name) const {
    return Resource::get<Material>(getID().Get(ix::materials), name);
}

template <typename Visit>
void Model::forEachPosition(Visit visit) const {
    for (int i = 0; i < meshes(); ++i) {
        const Mesh* m = mesh(i);
        // A missing mesh or one without a vertex array is skipped rather than dereferenced.
        if (!m || !m->vertices()) continue;
        for (int j = 0; j < m->count(); ++j) {
            const Vertex& v = m->vertices()[j];
            visit(Vector3D(v.x, v.y, v.z));
        }
    }
}

void Model::AABB(Vector3D& min, Vector3D& max, bool recompute) {
    if (!m_loader) {
        min = Vector3D(FAR_CORNER, FAR_CORNER, FAR_CORNER);
        max = Vector3D(-FAR_CORNER, -FAR_CORNER, -FAR_CORNER);
        return;
    }
    Vector3D& low = m_loader->m_boxMin;
    Vector3D& high = m_loader->m_boxMax;
    // Also recomputes when the cached box is flat in x and y, which covers the all-zero box a
    // fresh loader starts with.
    if (recompute || (low.x == high.x && low.y == high.y)) {
        high = Vector3D(-FAR_CORNER, -FAR_CORNER, -FAR_CORNER);
        low = Vector3D(FAR_CORNER, FAR_CORNER, FAR_CORNER);
        forEachPosition([&](const Vector3D& p) {
            high = Vector3D(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
            low = Vector3D(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        });
    }
    min = low;
    max = high;
}

void Model::sphere(Vector3D& centre, float& radius, bool recompute) {
    // The cache is used only when the radius is nonzero, so a model whose vertices all coincide is
    // recomputed on every call.
    if (m_loader && !recompute && m_loader->m_sphereRadius != 0) {
        centre = m_loader->m_sphereCentre;
        radius = m_loader->m_sphereRadius;
        return;
    }
    Vector3D min, max;
    AABB(min, max, true);
    // The centre is the box's centre, and the radius is the farthest vertex from it. For vertices
    // (0,0,0), (2,0,0) and (0,2,0) the centre is (1,1,0) and the radius is √2 ≈ 1.414.
    centre = (min + max) * 0.5f;
    float largest = 0;
    forEachPosition([&](const Vector3D& p) {
        const Vector3D d = p - centre;
        largest = std::max(largest, d.dot(d));
    });
    // With no vertices largest stays 0, so the radius is 0 and the centre is the inverted box's
    // midpoint (0,0,0).
    radius = std::sqrt(largest);
    if (!m_loader) return;
    m_loader->m_sphereCentre = centre;
    m_loader->m_sphereRadius = radius;
}

} // namespace qen
