// Mesh vertex arrays: the tangent each triangle gets, and the output meshes of skinning.
#include <gtest/gtest.h>

#include <memory>

#include "model_fixture.h"

using qen::Mesh;
using qen::Vertex;

namespace {

// A corner at p with texture coordinates (u, v) and the normal n.
Vertex corner(qen::Vector3D p, float u, float v, qen::Vector3D n = {0, 0, 1}) {
    // Fills the fields after the texture coordinates with 7, a value no expected tangent component
    // takes, so a tangent read back must have been written by the mesh.
    return {p.x, p.y, p.z, n.x, n.y, n.z, u, v, 7, 7, 7};
}

// One triangle and the tangent expected for all three of its corners, with a name for the failure
// message.
struct TangentCase {
    const char* name;
    Vertex a, b, c;
    qen::Vector3D tangent;
};

const TangentCase TANGENTS[] = {
    {"u along x", corner({0, 0, 0}, 0, 0), corner({1, 0, 0}, 1, 0), corner({0, 1, 0}, 0, 1), {1, 0, 0}},
    {"v flipped makes no difference", corner({0, 0, 0}, 0, 0), corner({1, 0, 0}, 1, 0), corner({0, 1, 0}, 0, -1),
     {1, 0, 0}},
    {"u mirrored", corner({0, 0, 0}, 0, 0), corner({1, 0, 0}, -1, 0), corner({0, 1, 0}, 0, 1), {-1, 0, 0}},
    {"u along y", corner({0, 0, 0}, 0, 0), corner({1, 0, 0}, 0, 1), corner({0, 1, 0}, 1, 0), {0, 1, 0}},
    {"edges out of the normal's plane are projected and the result normalised", corner({0, 0, 0}, 0, 0),
     corner({2, 0, 3}, 1, 0), corner({0, 5, -1}, 0, 1), {1, 0, 0}},
    {"equal texture coordinates give the zero vector", corner({0, 0, 0}, 0.5f, 0.5f),
     corner({1, 0, 0}, 0.5f, 0.5f), corner({0, 1, 0}, 0.5f, 0.5f), {0, 0, 0}},
};

TEST(MeshTest, EveryCornerOfATriangleGetsTheTriangleTangent) {
    for (const TangentCase& c : TANGENTS) {
        modeltest::expectNear(Mesh::calcTangent(c.a, c.b, c.c), c.tangent.x, c.tangent.y, c.tangent.z, c.name);
        Mesh mesh{tulve::OID()};
        auto vertices = std::make_unique<Vertex[]>(6);
        vertices[0] = c.a, vertices[1] = c.b, vertices[2] = c.c;
        // The second triangle is always the first case, whose tangent is (1, 0, 0), so a tangent
        // spilling from the first triangle onto later corners shows at indices 3 to 5.
        vertices[3] = TANGENTS[0].a, vertices[4] = TANGENTS[0].b, vertices[5] = TANGENTS[0].c;
        mesh.setVertices(6, std::move(vertices));
        ASSERT_EQ(mesh.count(), 6);
        for (int i = 0; i < 3; ++i) {
            const Vertex& v = mesh.vertices()[i];
            modeltest::expectNear({v.tx, v.ty, v.tz}, c.tangent.x, c.tangent.y, c.tangent.z, c.name);
            const Vertex& second = mesh.vertices()[3 + i];
            EXPECT_EQ(second.tx, 1) << c.name << ": each triangle has its own tangent";
        }
    }
}

TEST(MeshTest, TheOutputMeshOfSkinningIsAllocatedOnceAndZeroed) {
    Mesh mesh{tulve::OID()};
    // Allocates six vertices, all zero, and sets the count to match.
    mesh.tmesh(6);
    ASSERT_EQ(mesh.count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh.vertices()[i].x, 0);
    Vertex* first = mesh.vertices();
    first[0].x = 3;
    // A second call with another size leaves the existing array, its count and its contents as
    // they were: count stays 6 and the written 3 survives.
    mesh.tmesh(9);
    EXPECT_EQ(mesh.count(), 6);
    EXPECT_EQ(mesh.vertices(), first);
    EXPECT_EQ(mesh.vertices()[0].x, 3) << "a mesh that has vertices keeps them";
}

TEST(MeshTest, TheSkinIsCountedOnlyWithRecords) {
    Mesh mesh{tulve::OID()};
    EXPECT_EQ(mesh.influences(), 0);
    auto skin = std::make_unique<qen::MeshSkin[]>(3);
    skin[2] = {0.5f, nullptr};
    // influences() reports the count given, 1, not the array's length of 3; records past the count
    // stay readable, as skin()[2] shows.
    mesh.setSkin(1, std::move(skin));
    EXPECT_EQ(mesh.influences(), 1);
    EXPECT_EQ(mesh.skin()[2].weight, 0.5f);
    // A null array resets the count to 0 whatever count is passed with it.
    mesh.setSkin(2, nullptr);
    EXPECT_EQ(mesh.influences(), 0);
}

} // namespace
