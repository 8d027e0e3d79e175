// The loader of Wavefront object text files: positions, texture coordinates and normals,
// polygon faces cut into triangles (fans when convex, ear clipping otherwise), and one unskinned
// mesh per material section. Material libraries (mtllib) are read into the model's materials
// with their colours, shininess, transparency and diffuse texture; a section's material is the
// model's material of the name its usemtl line gives, else the engine material of that name,
// else the default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh.h"
#include "model.h"
#include "polygon.h"
#include "src/world/vector2d.h"
#include "src/world/vector3d.h"
#include "textcursor.h"

namespace qen {

class Material;

class ModelOBJ : public BaseModel {
public:
    // A face corner as read: indices already counted from 0, NONE when not given.
    struct Corner {
        static constexpr int64_t NONE = INT64_MIN;
        int64_t v = NONE, t = NONE, n = NONE;
    };

    using BaseModel::BaseModel;

    // 0 after reading. A vertex number that cannot be read ends the reading with a warning;
    // the section read so far is still built. A face line that cannot be read is left out
    // with a warning naming the file and the line.
    int readFile(const char* path, const FileBytes& bytes) override;
    // Builds the mesh of the current section with the named material. Positions, normals and
    // texture coordinates stay: face indices count over the whole file.
    void createMesh(const std::string& material);
    std::string nothingRead() const override;

private:
    // The file's text with a reading position and the line it is on.

    // Each false when a number cannot be read, which ends the reading.
    bool readLine(TextCursor& in, std::string& material);
    void readFace(TextCursor& in);
    // The material libraries a mtllib line names, beside the model.
    void readLibraries(std::string_view names, int line);
    void readLibrary(const std::string& path);
    // Cuts the face read into triangles; a face with a corner that names nothing is cut into a
    // fan, leaving out only the triangles of that corner.
    void cutFace(int line);
    bool readVector(TextCursor& in);
    // One corner: v, v/t, v/t/n, v//n, or v/n in a file with normals but no texture coordinates.
    bool getFace(TextCursor& in, Corner& corner) const;
    // Adds the triangle's corners, or leaves it out with a warning when a corner names an
    // entry its list does not hold.
    // The model's material of the name, else the engine's, else the default.
    Material* sectionMaterial(const std::string& name) const;
    void emitTriangle(const Corner& a, const Corner& b, const Corner& c, int line);
    bool usable(const Corner& corner, int line) const;
    // An index as written (from 1, or negative from the end) counted from 0 in a list of size
    // entries; -1 for 0, which names nothing.
    static int64_t fromFile(int64_t index, size_t size);

    std::vector<Vector3D> m_positions;
    std::vector<Vector3D> m_normals;
    std::vector<Vector2D> m_texcoords;
    bool m_hasTexcoords = false;
    bool m_hasNormals = false;
    std::vector<Vertex> m_corners;
    // The face being read, its corners' positions and the triangles it is cut into.
    std::vector<Corner> m_face;
    std::vector<Vector3D> m_outline;
    std::vector<int> m_cuts;
    PolygonCutter m_cutter;
};

} // namespace qen
