// The loader of Wavefront object text files: positions, texture coordinates and normals, faces
// turned into fans of triangles, and one unskinned mesh per material section. A section's
// material is the engine material of the name its material-use line gives, or the default;
// material libraries are not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh.h"
#include "model.h"
#include "src/world/vector2d.h"
#include "src/world/vector3d.h"
#include "textcursor.h"

namespace qen {

class ModelOBJ : public BaseModel {
public:
    // A face corner as read: indices already counted from 0, NONE when not given.
    struct Corner {
        static constexpr int64_t NONE = INT64_MIN;
        int64_t v = NONE, t = NONE, n = NONE;
    };

    using BaseModel::BaseModel;

    // 0 after reading. A number that cannot be read ends the reading with a warning; the
    // section read so far is still built.
    int readFile(const char* path, const FileBytes& bytes) override;
    // Builds the mesh of the current section with the named engine material. Positions,
    // normals and texture coordinates stay: face indices count over the whole file.
    void createMesh(const std::string& material);

private:
    // The file's text with a reading position and the line it is on.

    // Each false when a number cannot be read, which ends the reading.
    bool readLine(TextCursor& in, std::string& material);
    bool readFace(TextCursor& in);
    bool readVector(TextCursor& in);
    // One corner: v, v/t, v/t/n, v//n, or v/n in a file with normals but no texture coordinates.
    bool getFace(TextCursor& in, Corner& corner) const;
    // Adds the triangle's corners, or leaves it out with a warning when a corner names an
    // entry its list does not hold.
    void emitTriangle(const Corner (&corners)[3], int line);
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
};

} // namespace qen
