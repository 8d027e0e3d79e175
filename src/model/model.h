// A model file behind a database object: setting its filename picks a loader by the name and
// loads the file into meshes, materials and, for skeletal models, bones and animation sets,
// all kept in the database under the model object. Also the loaders' base class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objectdb/object.h"
#include "src/core/index.h"
#include "src/world/resource.h"
#include "src/world/vector3d.h"

namespace qen {

class Bone;
class Material;
class Mesh;
class Model;

// Reads one file format into the model object. Each format overrides readFile.
class BaseModel {
public:
    // A whole file in memory.
    class FileBytes {
    public:
        // False for a file that cannot be read or is empty.
        bool read(const char* path);
        const unsigned char* data() const { return m_data.get(); }
        size_t size() const { return m_size; }
        std::string_view text() const { return {reinterpret_cast<const char*>(m_data.get()), m_size}; }

    private:
        std::unique_ptr<unsigned char[]> m_data;
        size_t m_size = 0;
    };

    // Meshes already listed by the model are counted, so a second file appends after them.
    explicit BaseModel(const tulve::OID& model);
    BaseModel(const BaseModel&) = delete;
    BaseModel& operator=(const BaseModel&) = delete;
    virtual ~BaseModel() = default;

    // Reads the bytes of the file at path, all of it, into the model; 0 on success.
    virtual int readFile(const char* path, const FileBytes& bytes) = 0;

    // The directory part of path, where texture files are looked for; also keeps the path.
    void getDir(const char* path);
    const std::string& dir() const { return m_dir; }
    // The path of the file being read, as getDir was given it.
    const std::string& file() const { return m_file; }
    // Lists the mesh as the next integer attribute of the model's meshes.
    void addMesh(const Mesh* mesh);
    Bone* root() const;
    int meshes() const { return m_meshes; }
    // Vertices of every mesh listed so far.
    int64_t vertices() const { return m_vertices; }
    int joints() const { return m_joints; }
    // Why a file gave no triangles and no animations, in words that follow "Could not load FILE: ".
    virtual std::string nothingRead() const { return "it holds no triangles"; }
    // Why readFile failed; set by the loader that refuses a file.
    const std::string& refusal() const { return m_refusal; }

protected:
    int32_t m_meshes = 0;
    int64_t m_vertices = 0;
    const tulve::OID m_model;
    int32_t m_joints = 0;
    std::string m_dir;
    std::string m_file;
    std::string m_refusal = "its loader refused it";

private:
    // The model's bounding volumes, cached here by Model; a radius of 0 means not computed.
    friend class Model;
    Vector3D m_sphereCentre;
    float m_sphereRadius = 0;
    Vector3D m_boxMax;
    Vector3D m_boxMin;
};

class Model : public Resource, public tulve::Triggerable {
public:
    explicit Model(const tulve::OID& object);
    ~Model() override;

    static tulve::OID location() { return ix::models; }
    // Makes QEN.models when missing.
    static void initialise();
    static void finalise() {}

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;
    // Picks the loader the file name's extension asks for, in any case, then loads.
    void changeFilename();
    // Runs the loader on the file name and recomputes the bounds.
    void load();
    // Reads the changed file again, first into an object of its own: when that works the model
    // takes what it read (meshes, materials, bones, animations) and everything that draws the
    // model draws the new one; else why not, and the old model stays.
    std::string reload();

    BaseModel* loader() const { return m_loader.get(); }
    // Why the last load gave nothing ("it is empty"); empty after a load that read something.
    const std::string& failure() const { return m_failure; }
    int meshes() const { return m_loader ? m_loader->meshes() : 0; }
    Mesh* mesh(int i) const;
    Bone* bone(const tulve::OID& name) const;
    Material* material(const tulve::OID& name) const;

    // Model-space bounds over every vertex of every mesh; cached in the loader. A model without
    // vertices has min (10000, 10000, 10000), max (-10000, -10000, -10000) and radius 0.
    void AABB(Vector3D& min, Vector3D& max, bool recompute);
    void sphere(Vector3D& centre, float& radius, bool recompute);

private:
    std::string filename() const;
    // Runs the loader; why nothing was read from a file that is missing, empty or unreadable,
    // or that gave no triangles and no animations; empty when something was.
    std::string read(BaseModel& loader, const tulve::OID& into, const std::string& name) const;
    template <typename Visit>
    void forEachPosition(Visit visit) const;

    std::unique_ptr<BaseModel> m_loader;
    std::string m_failure;
};

} // namespace qen
