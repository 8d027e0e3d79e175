/*
 * Computes face normals and per-triangle tangents for triangle-list vertex arrays, and gives
 * meshes their vertex and skin arrays. A loader fills positions and texture coordinates, calls
 * faceNormals, then hands the array to setVertices, which takes ownership and runs calcTangents at
 * once. calcTangent reads each triangle's stored normal, so normals must be in the vertices before
 * setVertices is called.
 */
#include "mesh.h"

#include "src/render/material.h"

namespace qen {

namespace {

Vector3D position(const Vertex& v) { return {v.x, v.y, v.z}; }

} // namespace

void faceNormals(Vertex* vertices, int count) {
    // k + 2 < count stops at the last whole triangle; one or two leftover vertices keep whatever
    // normals they had.
    for (int k = 0; k + 2 < count; k += 3) {
        Vertex* corner = &vertices[k];
        const Vector3D e1 = position(corner[1]) - position(corner[0]);
        const Vector3D e2 = position(corner[2]) - position(corner[0]);
        // This is e1 × e2; for A = (0,0,0), B = (1,0,0), C = (0,1,0) it gives (0,0,1).
        const Vector3D n =
            Vector3D(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x).normalise();
        for (int i = 0; i < 3; ++i) {
            corner[i].nx = n.x;
            corner[i].ny = n.y;
            corner[i].nz = n.z;
        }
    }
}

void Mesh::setVertices(int count, std::unique_ptr<Vertex[]> vertices) {
    m_vertices = std::move(vertices);
    // A null array makes the count 0 whatever count says, so loops over m_count never index a
    // missing array.
    m_count = m_vertices ? count : 0;
    calcTangents();
}

void Mesh::calcTangents() {
    for (int k = 0; k + 2 < m_count; k += 3) {
        Vertex* corner = &m_vertices[k];
        const Vector3D t = calcTangent(corner[0], corner[1], corner[2]);
        for (int i = 0; i < 3; ++i) {
            corner[i].tx = t.x;
            corner[i].ty = t.y;
            corner[i].tz = t.z;
        }
    }
}

// The direction of increasing u in the triangle's plane, as seen by a's normal.
Vector3D Mesh::calcTangent(const Vertex& a, const Vertex& b, const Vertex& c) {
    const Vector3D n(a.nx, a.ny, a.nz);
    const Vector3D e1 = position(b) - position(a);
    const Vector3D e2 = position(c) - position(a);
    const float du1 = b.u - a.u, du2 = c.u - a.u;
    float dv1 = b.v - a.v, dv2 = c.v - a.v;
    // The test is the sign of the texture-space determinant du1·dv2 − du2·dv1; flipping the v
    // deltas when it is positive takes the place of dividing by it, since normalise drops the
    // size. Example: b−a = (1,0,0) with uv (1,0), c−a = (0,1,0) with uv (0,1), n = (0,0,1): the
    // determinant is 1, so dv1 = 0 and dv2 = −1, giving p1 = (1,0,0), the +u direction.
    if (du2 * dv1 < du1 * dv2) {
        dv1 = -dv1;
        dv2 = -dv2;
    }
    // Removes each edge's component along n, so the tangent lies in the plane at right angles to
    // a's normal.
    const Vector3D p1 = e1 - n * n.dot(e1);
    const Vector3D p2 = e2 - n * n.dot(e2);
    return (p2 * dv1 - p1 * dv2).normalise();
}

void Mesh::setSkin(int influences, std::unique_ptr<MeshSkin[]> skin) {
    m_skin = std::move(skin);
    m_influences = m_skin ? influences : 0;
}

void Mesh::tmesh(int count) {
    if (m_vertices) return;
    m_vertices = std::make_unique<Vertex[]>(count); // value-initialised: all zero
    m_count = count;
}

// A null material stores Null, clearing the link. The method is const because it writes the
// database object, not a member.
void Mesh::setMaterial(Material* m) const { getID().Set(ix::material, m ? m->getID() : tulve::Null); }

} // namespace qen
