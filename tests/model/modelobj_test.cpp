// The OBJ loader: faces as fans of triangles, the corner index forms, one mesh per material
// section with the engine's materials, and bad lines: missing entries, unreadable numbers.
#include <filesystem>
#include <fstream>

#include "src/render/texture.h"
#include "src/world/colours.h"

#include "model_fixture.h"
#include "src/model/modelobj.h"

using modeltest::ModelTest;
using qen::Model;
using qen::Vertex;
using tulve::Null;
using tulve::OID;

namespace {

class ObjTest : public ModelTest {
protected:
    Model* loadObj(const std::string& text) {
        // Binary mode keeps the text's own line ends, so the CRLF case reaches the loader as
        // written.
        std::ofstream("m.obj", std::ios::binary) << text;
        return load("m.obj");
    }
    // Starts again with no model, for tables of files.
    void reset() {
        // Restarting all resources and clearing m lets each table case load into a model of its
        // own.
        qen::Resource::finalise();
        qen::Resource::initialise();
        run("qen(models)(m) = null;");
        qen::cout.str("");
    }
};

// k counts corners across the mesh's triangles, three to a triangle.
Vertex corner(const Model* m, int mesh, int k) { return m->mesh(mesh)->vertices()[k]; }

const char* const POSITIONS = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST_F(ObjTest, APolygonBecomesAFanAroundItsFirstCornerWithFlatNormals) {
    Model* m = loadObj(std::string("# a square\no square\n") + POSITIONS + "f 1 2 3 4\n");
    ASSERT_NE(dynamic_cast<qen::ModelOBJ*>(m->loader()), nullptr);
    ASSERT_EQ(m->meshes(), 1);
    ASSERT_EQ(m->mesh(0)->count(), 6);
    // The fan from corner 1 gives triangles (1, 2, 3) and (1, 3, 4): (0,0), (1,0), (1,1), then
    // (0,0), (1,1), (0,1).
    const float expected[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(corner(m, 0, k).x, expected[k][0]) << k;
        EXPECT_EQ(corner(m, 0, k).y, expected[k][1]) << k;
        // The corners run counter-clockwise seen from +z, so the flat normal made for a file
        // without normals points to +z.
        modeltest::expectNear({corner(m, 0, k).nx, corner(m, 0, k).ny, corner(m, 0, k).nz}, 0, 0, 1, "face normal");
    }
    // With no usemtl line, the mesh gets the engine's default material.
    EXPECT_EQ(m->mesh(0)->getID().Get(qen::ix::material), qen::Resource::get<qen::Material>(qen::ix::default_)->getID());
    EXPECT_FALSE(logged("@war")) << log();
}

struct CornerForm {
    const char* name;
    const char* text;
    float x, u, v, nz; // of the first corner
};

// Entries shared by the forms that give only a face: three positions, two texture coordinates and
// two normals. The second normal is not of unit length, so a copied normal shows as 0.5 rather
// than a recomputed 1.
const char* const DATA = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.75\nvt 0.5 1\nvn 0 0 -1\nvn 0 0 0.5\n";

// The first corner's values per form: for example, -2/-1/-2 over three positions, two vt and two
// vn is position 2 (x 1), the last vt (0.5, 1) and the first normal (z -1). A form naming no
// normal in a file that has normals gets z 0.
const CornerForm FORMS[] = {
    {"position only", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 2 3 1\n", 1, 0, 0, 1},
    {"position/texture", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.75\nf 2/1 3/1 1/1\n", 1, 0.25f, 0.75f, 1},
    {"position/texture/normal", "f 2/2/2 3/1/1 1/1/1\n", 1, 0.5f, 1, 0.5f},
    {"position//normal", "f 2//2 3//1 1//1\n", 1, 0, 0, 0.5f},
    {"position/normal without texture coordinates", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 -1\nf 1/1 2/1 3/1\n", 0, 0, 0,
     -1},
    {"negative indices count back from the end", "f -2/-1/-2 -1/-2/-1 -3/-1/-1\n", 1, 0.5f, 1, -1},
    {"a corner without a normal index in a file with normals", "f 2/2 3 1\n", 1, 0.5f, 1, 0},
    {"tabs and CRLF line ends", "f\t2/1/1\t3/1/1 1/1/1\r\n", 1, 0.25f, 0.75f, -1},
};

TEST_F(ObjTest, EachCornerFormTakesTheEntriesItNames) {
    for (const CornerForm& c : FORMS) {
        reset();
        // A text that starts with a face line needs DATA before it, while the other cases carry
        // their own entries.
        const std::string text = c.text[0] == 'f' ? std::string(DATA) + c.text : c.text;
        Model* m = loadObj(text);
        ASSERT_EQ(m->meshes(), 1) << c.name << ": " << log();
        ASSERT_EQ(m->mesh(0)->count(), 3) << c.name;
        const Vertex v = corner(m, 0, 0);
        EXPECT_EQ(v.x, c.x) << c.name;
        EXPECT_EQ(v.u, c.u) << c.name;
        EXPECT_EQ(v.v, c.v) << c.name << ": v is taken as written";
        EXPECT_EQ(v.nz, c.nz) << c.name;
        EXPECT_FALSE(logged("@war")) << c.name << ": " << log();
    }
}

TEST_F(ObjTest, AFaceBeforeAnyTextureCoordinateLineHasNoTextureIndex) {
    // The first face comes before any vt line, so 1/1 there reads its second number as a normal;
    // the second face, after the vt, reads 1/1/1 as position, texture and normal.
    Model* m = loadObj("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 1 0 0\nf 1/1 2/1 3/1\nvt 0.5 0.5\nf 1/1/1 2/1/1 3/1/1\n");
    ASSERT_EQ(m->mesh(0)->count(), 6);
    EXPECT_EQ(corner(m, 0, 0).u, 0);
    EXPECT_EQ(corner(m, 0, 0).nx, 1) << "the number after one slash was the normal";
    EXPECT_EQ(corner(m, 0, 3).u, 0.5f);
    EXPECT_EQ(corner(m, 0, 3).nx, 1) << "normals read keep the file's, no face normals";
}

// Indices count over the whole file, negative ones back from the last entry read; a group
// line starts a section of its own with the material in use.
TEST_F(ObjTest, EachMaterialAndGroupSectionIsAMeshWithTheEngineMaterialOfItsName) {
    // Only red and blue exist as engine materials; m.mtl is never written, so the other names fall
    // back to default.
    qen::Resource::create<qen::Material>(OID("red"));
    qen::Resource::create<qen::Material>(OID("blue"));
    Model* m = loadObj(std::string("mtllib m.mtl\nusemtl red\n") + POSITIONS +
                       "f 1 2 3\nusemtl blue  \nv 7 0 0\nv 8 0 0\nv 7 1 0\nf 5 6 7\nf 7 6 1\n"
                       "usemtl empty\nusemtl gold\nv 0 0 9\nv 1 0 9\nv 0 1 9\nf -1 -2 -3\n"
                       "g lid\nvn 0 0 1\nf 4//1 8//1 -1//1\ng\nf 1//1 2//1 3//1\n");
    // Sections: red has 1 face and blue 2; empty has none and so no mesh; gold has 1; then groups
    // lid and the unnamed one have a face each, both still under gold and so default.
    ASSERT_EQ(m->meshes(), 5) << "a section without faces makes no mesh";
    const char* const materials[] = {"red", "blue", "default", "default", "default"};
    const int corners[] = {3, 6, 3, 3, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m->mesh(i)->getID().Get(qen::ix::material),
                  qen::Resource::get<qen::Material>(OID(materials[i]))->getID()) << i;
        EXPECT_EQ(m->mesh(i)->count(), corners[i]) << i;
    }
    EXPECT_EQ(corner(m, 1, 0).x, 7) << "the first position of the second section is the fifth of the file";
    EXPECT_EQ(corner(m, 1, 5).x, 0) << "a later section reaches back to the first";
    // When f -1 -2 -3 is read, 10 positions exist, so -1 is the tenth, (0, 1, 9).
    modeltest::expectNear({corner(m, 2, 0).x, corner(m, 2, 0).y, corner(m, 2, 0).z}, 0, 1, 9, "-1 is the last read");
    // lid's face 4//1 8//1 -1//1 has position 8, the first of the gold section's, (0, 0, 9), as
    // its second corner.
    modeltest::expectNear({corner(m, 3, 1).x, corner(m, 3, 1).y, corner(m, 3, 1).z}, 0, 0, 9, "group");
    // The unnamed group's face uses normal 1, which lid's vn line added.
    EXPECT_EQ(corner(m, 4, 0).nz, 1) << "the normals read before stay in use";
}

// An arrow whose first corner is where it bends in: a fan round that corner would cover the
// notch with a triangle turned the other way.
TEST_F(ObjTest, AConcaveFaceIsCutAlongItsOutline) {
    Model* m = loadObj("v 2 1 0\nv 4 0 0\nv 2 4 0\nv 0 0 0\nf 1 2 3 4\n");
    ASSERT_EQ(m->meshes(), 1);
    ASSERT_EQ(m->mesh(0)->count(), 6);
    // Still 6 corners: cutting along the outline changes which corners are joined, not that a
    // four-sided face makes two triangles.
    for (int k = 0; k < 6; ++k) {
        modeltest::expectNear({corner(m, 0, k).nx, corner(m, 0, k).ny, corner(m, 0, k).nz}, 0, 0, 1, "facing as the face");
    }
}

TEST_F(ObjTest, AMaterialLibraryGivesColoursShininessTransparencyAndTextures) {
    // The library is named Look.MTL and the texture C:\art\Brick.PNG, while the files are look.mtl
    // and brick.png: both are found despite the case and the foreign path.
    std::ofstream("models/look.mtl") << "# colours\nnewmtl red\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 40\n"
                                        "map_Kd -s 1 1 1 -clamp on C:\\art\\Brick.PNG\n\n"
                                        "newmtl glass\n  Kd 0 0 1\n  Ka 0.1 0.1 0.1\n  d 0.25\n"
                                        "newmtl clear\nTr 0.75\nmap_Kd gone.png\n";
    std::ofstream{"models/brick.png"};
    std::ofstream("models/m.obj") << "mtllib Look.MTL missing.mtl\n" << POSITIONS
                                  << "usemtl red\nf 1 2 3\nusemtl glass\nf 1 3 4\nusemtl clear\nf 1 2 4\n"
                                     "usemtl nosuch\nf 2 3 4\n";
    Model* m = load("models/m.obj");
    ASSERT_EQ(m->meshes(), 4) << log();
    const OID materials = at({qen::ix::materials});
    const char* const names[] = {"red", "glass", "clear"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m->mesh(i)->getID().Get(qen::ix::material), materials.Get(OID(names[i]))) << names[i];
    }
    // nosuch is in no library and is no engine material, so its mesh takes the default.
    EXPECT_EQ(m->mesh(3)->getID().Get(qen::ix::material), qen::Resource::get<qen::Material>(qen::ix::default_)->getID());

    const OID red = materials.Get(OID("red"));
    const qen::Colour diffuse = qen::readColour(red.Get(qen::ix::diffuse));
    EXPECT_EQ(diffuse.r, 1);
    EXPECT_EQ(diffuse.g, 0);
    EXPECT_EQ(diffuse.a, 1);
    EXPECT_EQ(qen::readColour(red.Get(qen::ix::ambient)).r, 1) << "without Ka the ambient colour is the diffuse";
    EXPECT_EQ(qen::readColour(red.Get(qen::ix::specular)).g, 0.5f);
    EXPECT_EQ(static_cast<float>(red.Get(qen::ix::shininess)), 40);
    // Without d, red stays opaque and gets no blending, while glass with d 0.25 gets normal
    // blending.
    EXPECT_EQ(red.Get(qen::ix::blending), Null) << "opaque";
    const qen::Texture* brick = m->material(OID("red"))->texture();
    ASSERT_NE(brick, nullptr);
    EXPECT_STREQ(tulve::tstring(brick->getID().Get(qen::ix::filename)), "models/brick.png")
        << "found by its name beside the model, options passed over";

    const OID glass = materials.Get(OID("glass"));
    EXPECT_EQ(qen::readColour(glass.Get(qen::ix::diffuse)).a, 0.25f);
    EXPECT_EQ(qen::readColour(glass.Get(qen::ix::ambient)).b, 0.1f);
    EXPECT_EQ(glass.Get(qen::ix::blending), qen::Material::BLEND_NORMAL);
    // clear's Tr 0.75 gives alpha 1 - 0.75 = 0.25.
    EXPECT_EQ(qen::readColour(materials.Get(OID("clear")).Get(qen::ix::diffuse)).a, 0.25f) << "Tr is 1 - d";

    EXPECT_TRUE(logged("@war The OBJ file 'models/m.obj' names on line 1 the material library 'missing.mtl', which is "
                       "not there; its materials are left out\n"))
        << log();
    // A texture named in a library is reported with the library's path, models/look.mtl, not the
    // OBJ's.
    EXPECT_TRUE(logged("@war Texture 'gone.png' of the model 'models/look.mtl' not found")) << log();
}

struct BadFile {
    const char* name;
    const char* text;
    int meshes;
    int corners;         // in the first mesh
    const char* warning; // part of the warning written
};

const BadFile BAD[] = {
    {"index 0", "f 0 1 2\nf 1 2 3\n", 1, 3, "OBJ line 5: a corner names no position of the 4 read; its triangle is left out"},
    {"an index past the positions read", "f 1 2 3 5\n", 1, 3, "OBJ line 5: a corner names no position of the 4 read"},
    {"a negative index before the first", "f -5 1 2\n", 0, 0, "a corner names no position"},
    {"an index too large for any integer", "f 1 2 99999999999999999999999\n", 0, 0, "a corner names no position"},
    {"a texture index past the list", "vt 0 0\nf 1/2 2/1 3/1\n", 0, 0, "a corner names no texture coordinate of the 1 read"},
    {"a normal index past the list", "vn 0 0 1\nf 1//1 2//1 3//7\n", 0, 0, "a corner names no normal of the 1 read"},
    {"a position that is not a number", "f 1 2 3\nv 1 x 3\nf 1 2 4\n", 1, 3,
     "The OBJ file 'm.obj' has a number that cannot be read on line 6; reading stops there"},
    {"a face cut after its first corner", "f 1 2 3\nf 1\nf 1 2 4\n", 1, 6,
     "The OBJ file 'm.obj' has a face on line 6 without three corners that can be read; it is left out"},
    {"a face of words", "f a b c\nf 1 2 3\n", 1, 3, "has a face on line 5 without three corners"},
    {"a face cut in a corner", "f 1/\nf 1 2 3\n", 1, 3, "has a face on line 5 without three corners"},
    {"a texture coordinate cut short", "f 1 2 3\nvt 1", 1, 3, "cannot be read on line 6"},
};

TEST_F(ObjTest, BadCornersLeaveTheirTriangleOutAndBadNumbersEndTheReading) {
    for (const BadFile& b : BAD) {
        reset();
        Model* m = loadObj(std::string(POSITIONS) + b.text);
        ASSERT_EQ(m->meshes(), b.meshes) << b.name << ": " << log();
        if (b.meshes) {
            EXPECT_EQ(m->mesh(0)->count(), b.corners) << b.name;
        }
        // The warning must begin its own line with the @war tag: rfind finds the start of the line
        // holding the match.
        const size_t at = log().find(b.warning);
        ASSERT_NE(at, std::string::npos) << b.name << ": " << log();
        EXPECT_EQ(log().substr(log().rfind('\n', at) + 1, 5), "@war ") << b.name;
        // The file is refused only when no mesh came from it.
        EXPECT_EQ(logged("Could not load"), b.meshes == 0) << b.name << ": a file that gave nothing is refused";
    }
}

TEST_F(ObjTest, AFileWithoutFacesMakesNoMeshAndIsRefused) {
    Model* m = loadObj(POSITIONS);
    EXPECT_EQ(m->meshes(), 0);
    EXPECT_EQ(at({qen::ix::meshes}), Null);
    // The count in the message is the four positions of POSITIONS.
    EXPECT_EQ(log(), "@err Error: Could not load m.obj: it holds 4 points but no faces\n");
    m = load("missing.obj");
    EXPECT_TRUE(logged("@err Error: Could not load missing.obj: there is no such file\n")) << log();
}

} // namespace
