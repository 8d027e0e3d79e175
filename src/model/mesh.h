// A triangle list of 44-byte vertices, with an optional skin of bone influences per vertex.
#pragma once

#include <cstdint>
#include <memory>

#include "src/core/index.h"
#include "src/world/resource.h"
#include "src/world/vector3d.h"

namespace qen {

class Bone;
class Material;

// The unit of every mesh and of the GL vertex arrays: position, normal, texture coordinates,
// tangent, at byte offsets 0, 12, 24 and 32.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    float tx, ty, tz;
};
static_assert(sizeof(Vertex) == 44, "the vertex arrays are drawn with a 44-byte stride");

// One influence of a bone on a vertex; the bone may be none.
struct MeshSkin {
    float weight;
    Bone* bone;
};

// Gives each triangle (vertices 3k, 3k+1, 3k+2) the unit normal of its face in all three
// corners, (B - A) x (C - A) for corners A, B, C; a degenerate triangle gets (0, 0, 0).
void faceNormals(Vertex* vertices, int count);

class Mesh : public Resource {
public:
    using Resource::Resource;

    static tulve::OID location() { return ix::resources; }

    // Takes the array; count is a multiple of 3. Fills every vertex's tangent.
    void setVertices(int count, std::unique_ptr<Vertex[]> vertices);
    // One tangent per triangle, stored in its three vertices.
    void calcTangents();
    static Vector3D calcTangent(const Vertex& a, const Vertex& b, const Vertex& c);
    // Takes count() × influences records, vertex-major.
    void setSkin(int influences, std::unique_ptr<MeshSkin[]> skin);
    // Gives a mesh without vertices count zeroed vertices; a mesh with vertices is left alone.
    void tmesh(int count);
    void setMaterial(Material* m) const;

    int count() const { return m_count; }
    Vertex* vertices() { return m_vertices.get(); }
    const Vertex* vertices() const { return m_vertices.get(); }
    int influences() const { return m_influences; }
    const MeshSkin* skin() const { return m_skin.get(); }

private:
    int32_t m_count = 0;
    std::unique_ptr<Vertex[]> m_vertices;
    int32_t m_influences = 0;
    std::unique_ptr<MeshSkin[]> m_skin;
};

} // namespace qen
