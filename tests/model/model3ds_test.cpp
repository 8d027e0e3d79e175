// The 3DS loader: one flat-shaded mesh per object, materials with colours and a texture, and
// damaged files: cut short, lying lengths and counts, faces naming missing vertices.
#include <filesystem>
#include <fstream>

#include "model_fixture.h"
#include "src/model/model3ds.h"
#include "src/render/texture.h"
#include "src/world/colours.h"
#include "support/chunk3ds_writer.h"

using modeltest::ModelTest;
using qen::Model;
using qen::Vertex;
using tulve::Null;
using tulve::OID;
using namespace testsupport::tds;

namespace {

// Red Metal with three colours (the diffuse one holding two records) and a texture map;
// object "first" (a triangle and a degenerate one, with texture coordinates and material
// Red Metal), object "second" (one triangle, no coordinates, no material group); key frames
// and an unknown chunk in between.
Chunk3ds scene() {
    // The diffuse colour gets a second, three-byte record after its first; the material test
    // expects the loader to keep the last record.
    Chunk3ds diffuse = colour(0xA020, 9, 9, 9);
    diffuse.children.push_back({0x0011, std::string("\xFF\x80\x00", 3)});
    const Chunk3ds material{0xAFFF,
                            "",
                            {{0xA000, cstr("Red Metal")},
                             colour(0xA010, 0, 0, 0),
                             diffuse,
                             colour(0xA030, 0, 64, 128),
                             {0xA200, "", {{0xA300, cstr("red metal.tga")}}}}};
    // The fourth vertex, (5, 5, 5), is used only by the face {3, 3, 3}, whose three corners
    // coincide and so span no area.
    const Chunk3ds first = object("first one", {vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}),
                                                 texcoordList({{0, 0}, {1, 0}, {0.25f, 0.5f}, {1, 1}}),
                                                 faceList({{0, 1, 2}, {3, 3, 3}}, {faceMaterial("Red Metal")})});
    // Corners at z = 2 in the order (0,0,2), (0,3,2), (4,0,2) give edges (0,3,0) and (4,0,0),
    // whose cross product is (0,0,-12), so the face normal expected below is (0,0,-1).
    const Chunk3ds second = object("second", {vertexList({{0, 0, 2}, {0, 3, 2}, {4, 0, 2}}), faceList({{0, 1, 2}})});
    // Nested chunks after the objects that the loader must pass over without building anything
    // from them.
    const Chunk3ds keys{0xB000, "", {{0xB002, "", {{0xB010, cstr("first") + u16(0) + u16(0) + u16(0xFFFF)},
                                                    {0xB020, std::string(40, '\x01')}}}}};
    // The unknown 0x1234 chunk sits between the material and the objects, so reading has to skip
    // an unrecognised chunk and carry on.
    return file3ds({material, {0x1234, "junk"}, first, second}, {keys});
}

Vertex corner(const Model* m, int mesh, int k) { return m->mesh(mesh)->vertices()[k]; }

void expectPosition(const Vertex& v, float x, float y, float z, const char* what = "") {
    modeltest::expectNear({v.x, v.y, v.z}, x, y, z, what);
}

void expectNormal(const Vertex& v, float x, float y, float z, const char* what = "") {
    modeltest::expectNear({v.nx, v.ny, v.nz}, x, y, z, what);
}

TEST_F(ModelTest, Each3dsObjectBecomesAFlatShadedMeshInFileOrder) {
    // The comma operator writes the file first and then hands its path to load.
    Model* m = load((scene().write("models/scene.3ds"), "models/scene.3ds"));
    ASSERT_NE(dynamic_cast<qen::Model3DS*>(m->loader()), nullptr);
    ASSERT_EQ(m->meshes(), 2);
    // Six corners from four vertices: each face gets three corners of its own, the degenerate face
    // included.
    ASSERT_EQ(m->mesh(0)->count(), 6);
    expectPosition(corner(m, 0, 1), 1, 0, 0, "corners keep the file's order");
    expectPosition(corner(m, 0, 2), 0, 1, 0);
    EXPECT_EQ(corner(m, 0, 2).u, 0.25f);
    EXPECT_EQ(corner(m, 0, 2).v, 0.5f) << "v is taken as written";
    for (int k = 0; k < 3; ++k) expectNormal(corner(m, 0, k), 0, 0, 1, "face normal");
    for (int k = 3; k < 6; ++k) expectNormal(corner(m, 0, k), 0, 0, 0, "a degenerate face keeps no normal");
    // In the first face u grows from 0 to 1 along the x edge while v changes only along the second
    // edge, so the tangent is +x.
    modeltest::expectNear({corner(m, 0, 0).tx, corner(m, 0, 0).ty, corner(m, 0, 0).tz}, 1, 0, 0, "tangents");

    ASSERT_EQ(m->mesh(1)->count(), 3);
    expectPosition(corner(m, 1, 2), 4, 0, 2, "nothing of the first object is carried over");
    EXPECT_EQ(corner(m, 1, 1).u, 0) << "an object without coordinates gets (0, 0)";
    EXPECT_EQ(corner(m, 1, 1).v, 0);
    expectNormal(corner(m, 1, 0), 0, 0, -1);
    EXPECT_EQ(m->mesh(1)->influences(), 0);
}

TEST_F(ModelTest, A3dsMaterialHasItsColoursAndTextureAndIsNamedWithUnderscores) {
    Model* m = load((scene().write("models/scene.3ds"), "models/scene.3ds"));
    // The material name Red Metal is looked up with its space turned into an underscore.
    const OID red = at({qen::ix::materials, OID("Red_Metal")});
    ASSERT_NE(red, Null);
    const qen::Colour diffuse = qen::readColour(red.Get(qen::ix::diffuse));
    // Channels are a byte over 256, so 255 gives 0.99609375 and no channel reaches 1; alpha is set
    // to 1.
    EXPECT_EQ(diffuse.r, 0.99609375f) << "the last record of the chunk, over 256";
    EXPECT_EQ(diffuse.g, 0.5f);
    EXPECT_EQ(diffuse.b, 0);
    EXPECT_EQ(diffuse.a, 1);
    const qen::Colour specular = qen::readColour(red.Get(qen::ix::specular));
    // The specular colour (0, 64, 128) gives g 64/256 = 0.25 and b 128/256 = 0.5; no strength
    // chunk follows, so it is not scaled.
    EXPECT_EQ(specular.g, 0.25f);
    EXPECT_EQ(specular.b, 0.5f);
    EXPECT_EQ(qen::readColour(red.Get(qen::ix::ambient)).a, 1);
    // The texture's filename is the map name placed in the model's directory, models/, with its
    // space kept.
    const qen::Texture* texture = m->material(OID("Red_Metal"))->texture();
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(static_cast<const char*>(tulve::tstring(texture->getID().Get(qen::ix::filename))),
                 "models/red metal.tga");
    // No such file exists in the scratch folder, so a warning is logged while the texture object
    // is still made.
    EXPECT_TRUE(logged("@war Texture 'red metal.tga' of the model 'models/scene.3ds' not found: looked for models/red metal.tga"))
        << log();
    EXPECT_EQ(m->mesh(0)->getID().Get(qen::ix::material), red);
    // The second object has no material group of its own yet ends up with Red Metal, so the name
    // read last carries over to later objects.
    EXPECT_EQ(m->mesh(1)->getID().Get(qen::ix::material), red) << "the last face material group's name is kept";
}

// Shininess and its strength come as a percentage, in an integer or a float sub-chunk. The
// strength scales the specular colour: at 0 a specular colour leaves no highlight.
TEST_F(ModelTest, A3dsShininessSharpensTheHighlightAndItsStrengthScalesTheSpecularColour) {
    // Wraps a percentage under the given id, in an integer sub-chunk 0x0030 holding a u16 or a
    // float sub-chunk 0x0031 holding an f32.
    const auto percent = [](uint16_t id, bool floating, float value) {
        return Chunk3ds{id, "", {floating ? Chunk3ds{0x0031, f32(value)} : Chunk3ds{0x0030, u16(static_cast<uint16_t>(value))}}};
    };
    const struct {
        const char* name;
        std::vector<Chunk3ds> chunks; // after the specular colour (200, 100, 0)
        float shininess;
        float specularRed;
    } cases[] = {
        {"strength 0", {percent(0xA040, false, 50), percent(0xA041, false, 0)}, 64, 0},
        {"strength 50 as a float", {percent(0xA040, true, 25), percent(0xA041, true, 50)}, 32, 200 / 256.0f / 2},
        {"no strength", {percent(0xA040, false, 100)}, 128, 200 / 256.0f},
        {"strength before the colour", {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the model of the previous case so that each case loads afresh.
        run("qen(models)(m) = null;");
        std::vector<Chunk3ds> block{{0xA000, cstr("shiny")}};
        // The empty case puts a strength of 0 before the specular colour; its expected red of 0
        // needs that strength to apply to a colour read later, and with no shininess chunk the
        // shininess is 0.
        if (c.chunks.empty()) block.push_back(percent(0xA041, false, 0));
        block.push_back(colour(0xA030, 200, 100, 0));
        block.insert(block.end(), c.chunks.begin(), c.chunks.end());
        const Chunk3ds tri = object("tri", {vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), faceList({{0, 1, 2}}, {faceMaterial("shiny")})});
        file3ds({{0xAFFF, "", block}, tri}).write("shiny.3ds");
        load("shiny.3ds");
        const OID shiny = at({qen::ix::materials, OID("shiny")});
        ASSERT_NE(shiny, Null);
        // Shininess is 1.28 times the percentage: 50 gives 64, 25 gives 32 and 100 gives 128.
        EXPECT_FLOAT_EQ(static_cast<float>(shiny.Get(qen::ix::shininess)), c.shininess);
        // The specular red is 200/256 times the strength as a fraction: 0 removes it, 50 halves
        // it, and no strength chunk leaves it whole.
        EXPECT_FLOAT_EQ(qen::readColour(shiny.Get(qen::ix::specular)).r, c.specularRed);
    }
}

TEST_F(ModelTest, A3dsModelHasNoBonesOrAnimations) {
    // An empty texture file beside the model keeps the missing-texture warning out of the log, so
    // any warning here comes from elsewhere.
    std::ofstream("red metal.tga"); // its texture, so that nothing is missing
    load((scene().write("m.3ds"), "m.3ds"));
    for (const OID& key : {qen::ix::bones, qen::ix::root, qen::ix::animationset, qen::ix::animations}) {
        EXPECT_EQ(at({key}), Null) << key;
    }
    EXPECT_FALSE(logged("@war ")) << log();
}

TEST_F(ModelTest, A3dsMeshWithAnUnknownMaterialHasTheDefaultMaterial) {
    file3ds({object("o", {vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), faceList({{0, 1, 2}}, {faceMaterial("gold")})})})
        .write("m.3ds");
    Model* m = load("m.3ds");
    ASSERT_EQ(m->meshes(), 1);
    const OID material = m->mesh(0)->getID().Get(qen::ix::material);
    EXPECT_NE(material, Null);
    // A face group naming a material the file never defines falls back to the registry's default
    // material.
    EXPECT_EQ(material, qen::Resource::get<qen::Material>(qen::ix::default_)->getID());
}

TEST_F(ModelTest, A3dsFileWithoutTrianglesBuildsItsOneEmptyObjectAndIsRefused) {
    // A lone chunk with no objects; the loader still builds one empty mesh and then refuses the
    // file.
    file3ds({{0x3D3D, ""}}).write("m.3ds");
    Model* m = load("m.3ds");
    ASSERT_EQ(m->meshes(), 1);
    EXPECT_EQ(m->mesh(0)->count(), 0);
    EXPECT_TRUE(logged("@err Error: Could not load m.3ds: it holds no triangles\n")) << log();
}

// Every prefix of a whole file loads without reading past what was read, and what is built
// only ever uses vertices of the file.
TEST_F(ModelTest, A3dsFileCutAnywhereBuildsWhatWasRead) {
    const std::string whole = scene().bytes();
    // Tries every length from 0 to the whole file, the empty file and the complete one included.
    for (size_t size = 0; size <= whole.size(); ++size) {
        // Resets the resource registry, the model and the log so that each prefix loads into a
        // fresh state.
        qen::Resource::finalise();
        qen::Resource::initialise();
        run("qen(models)(m) = null;");
        qen::cout.str("");
        Chunk3ds::save("cut.3ds", whole.substr(0, size));
        Model* m = load("cut.3ds");
        // Any non-empty prefix, even a single byte, must still give at least one mesh.
        ASSERT_GE(m->meshes(), size == 0 ? 0 : 1) << size;
        for (int i = 0; i < m->meshes(); ++i) {
            for (int k = 0; k < m->mesh(i)->count(); ++k) {
                const Vertex& v = corner(m, i, k);
                // 0, 1 and 5 are the first object's x values and 0 and 4 the second's; zeroed
                // corners also read 0, so any other x came from past the cut or from outside a
                // vertex list.
                EXPECT_TRUE(v.x == 0 || v.x == 1 || v.x == 4 || v.x == 5) << size << ": " << v.x;
            }
        }
    }
}

struct Damage {
    const char* name;
    Chunk3ds file;
    int triangles;       // in the first mesh
    const char* warning; // part of the warning written
};

// Overrides the length the writer would compute, so that the header lies about its chunk's size.
Chunk3ds withLength(Chunk3ds c, uint32_t length) {
    c.length = length;
    return c;
}

const std::vector<std::vector<float>> TRIANGLE = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// The first case keeps only the face {0,1,2}, since vertices 3 and 65535 lie past the three there
// are; a vertex or face list claiming more than it holds is dropped whole, leaving no triangle,
// while the later damage leaves the triangle already read.
const Damage DAMAGES[] = {
    {"a face names a vertex the object lacks",
     file3ds({object("o", {vertexList(TRIANGLE), faceList({{0, 1, 3}, {0, 1, 2}, {65535, 0, 0}})})}), 1,
     "A 3DS face uses vertex 3 of 3; it is left out"},
    {"a vertex list counts more than its chunk holds",
     file3ds({object("o", {{0x4110, u16(65535) + f32(1) + f32(2) + f32(3)}, faceList({{0, 0, 0}})})}), 0,
     "A 3DS vertex list of 65535 entries in 'm.3ds' does not fit its chunk; it is left out"},
    {"a face list counts more than its chunk holds",
     file3ds({object("o", {vertexList(TRIANGLE), {0x4120, u16(40000) + u16(0) + u16(1) + u16(2) + u16(0)}})}), 0,
     "A 3DS face list of 40000 faces in 'm.3ds' does not fit its chunk; it is left out"},
    {"texture coordinates count more than their chunk holds",
     file3ds({object("o", {vertexList(TRIANGLE), {0x4140, u16(9) + f32(1) + f32(1)}, faceList({{0, 1, 2}})})}), 1,
     "A 3DS texture coordinate list of 9 entries"},
    {"a chunk shorter than its header",
     file3ds({object("o", {vertexList(TRIANGLE), faceList({{0, 1, 2}}), withLength({0x4140, ""}, 2)})}), 1,
     "chunk 0x4140 at byte 86 that claims fewer bytes than its header; reading stops there"},
    {"a chunk reaching past the end of the file",
     file3ds({object("o", {vertexList(TRIANGLE), faceList({{0, 1, 2}}), withLength({0xA000, "x"}, 1000)})}), 1,
     "chunk 0xA000 at byte 86 that reaches past the end of the file; reading stops there"},
    {"a colour outside any material", file3ds({colour(0xA020, 1, 2, 3)}), 0,
     "A 3DS colour in 'm.3ds' belongs to no material; it is left out"},
    {"a colour chunk too short for a colour", file3ds({{0xA000, cstr("m")}, {0xA010, "\x01"}}), 0,
     "A 3DS colour chunk 0xA010 in 'm.3ds' holds no colour; it is left out"},
    {"a texture map outside any material", file3ds({{0xA300, cstr("t.tga")}}), 0,
     "A 3DS texture map in 'm.3ds' belongs to no material"},
};

TEST_F(ModelTest, Damaged3dsChunksAreLeftOutWithAWarning) {
    for (const Damage& d : DAMAGES) {
        qen::Resource::finalise();
        qen::Resource::initialise();
        run("qen(models)(m) = null;");
        qen::cout.str("");
        d.file.write("m.3ds");
        Model* m = load("m.3ds");
        // Every case, even one with no triangle, still yields exactly one mesh.
        ASSERT_EQ(m->meshes(), 1) << d.name;
        EXPECT_EQ(m->mesh(0)->count(), 3 * d.triangles) << d.name;
        const size_t at = log().find(d.warning);
        ASSERT_NE(at, std::string::npos) << d.name << ": " << log();
        const size_t line = log().rfind('\n', at) + 1; // 0 on the first line
        EXPECT_EQ(log().substr(line, 5), "@war ") << d.name << ": a warning";
        // The file is refused exactly when no triangle was built.
        EXPECT_EQ(logged("Could not load"), d.triangles == 0) << d.name << ": a file that gave nothing is refused";
    }
}

// Names are cut at their limits; the rest of a long name is passed over, not read as data.
TEST_F(ModelTest, Long3dsNamesAreCutAndTheirRestPassedOver) {
    // A 70-character name for both the object and its face material group.
    const std::string longName(70, 'n');
    file3ds({{0xAFFF, "", {{0xA000, cstr(std::string(30, 'm'))}}},
             object(longName, {vertexList(TRIANGLE), faceList({{0, 1, 2}}, {faceMaterial(longName)})})})
        .write("m.3ds");
    Model* m = load("m.3ds");
    ASSERT_EQ(m->meshes(), 1);
    EXPECT_EQ(m->mesh(0)->count(), 3) << "the object's mesh chunks are still found";
    // The 30-character material name is cut to its first 19 characters.
    EXPECT_NE(at({qen::ix::materials, OID(std::string(19, 'm').c_str())}), Null);
    // Cutting a name is not treated as damage, so no warning is written.
    EXPECT_FALSE(logged("@war")) << log();
}

TEST_F(ModelTest, AMissing3dsFileCannotBeLoaded) {
    // A missing file builds no mesh at all, unlike a file without triangles, which builds one
    // empty mesh.
    Model* m = load("missing.3ds");
    EXPECT_EQ(m->meshes(), 0);
    EXPECT_TRUE(logged("@err Error: Could not load missing.3ds: there is no such file\n")) << log();
}

} // namespace
