// Models: the loader a file name picks, the directory textures are looked for in, meshes
// appended by a second file, and the bounding volumes over every vertex.
#include <fstream>

#include "model_fixture.h"
#include "src/model/model3ds.h"
#include "src/model/modelms3d.h"
#include "src/model/modelobj.h"
#include "src/model/modelx.h"

using modeltest::ModelTest;
using modeltest::Ms3dWriter;
using qen::Model;
using qen::Vector3D;
using testsupport::Ms3dGroup;
using testsupport::Ms3dTriangle;
using testsupport::Ms3dVertex;
using tulve::Null;
using tulve::OID;

namespace {

// One group of one triangle per corner list.
Ms3dWriter triangles(std::initializer_list<std::array<Ms3dVertex, 3>> corners) {
    // Each corner list adds three vertices, one triangle indexing them, and a group holding only
    // that triangle, so every list becomes a mesh of its own.
    Ms3dWriter w;
    for (const auto& c : corners) {
        // first is the number of vertices written so far: for the second corner list it is 3, so
        // that triangle indexes vertices 3, 4 and 5.
        const auto first = static_cast<uint16_t>(w.vertices.size());
        w.vertices.insert(w.vertices.end(), c.begin(), c.end());
        Ms3dTriangle t;
        t.vertices = {first, uint16_t(first + 1), uint16_t(first + 2)};
        // The group names the triangle by the index it is about to get, which is why it is pushed
        // before the triangle.
        w.groups.push_back({{static_cast<uint16_t>(w.triangles.size())}});
        w.triangles.push_back(t);
    }
    return w;
}

// One triangle whose box runs from (-1, -2, 0) to (3, 2, 4); the bounds tests below build their
// numbers on it.
const Ms3dWriter SPREAD = triangles({{{{-1, 0, 0}, {3, 2, 0}, {1, -2, 4}}}});

TEST_F(ModelTest, QENModelsIsMadeOnceAndKeptWhenPresent) {
    const OID models = tulve::QEN.Get(qen::ix::models);
    ASSERT_NE(models, Null);
    // Initialising again must find the models table in place and keep that same handle, not make a
    // new one.
    Model::initialise();
    EXPECT_EQ(tulve::QEN.Get(qen::ix::models), models);
}

enum class Loader { none, ms3d, obj, tds, x };

struct FormatCase {
    const char* filename;
    Loader loader;
};

// Maps a loader to the enum by its dynamic type; a null pointer or a loader of any other type
// gives none.
Loader loaderOf(const qen::BaseModel* loader) {
    if (dynamic_cast<const qen::ModelMS3D*>(loader)) return Loader::ms3d;
    if (dynamic_cast<const qen::ModelOBJ*>(loader)) return Loader::obj;
    if (dynamic_cast<const qen::Model3DS*>(loader)) return Loader::tds;
    if (dynamic_cast<const qen::ModelX*>(loader)) return Loader::x;
    return Loader::none;
}

// By the last extension of the file's own name, in any case. Each file holds the MS3D triangle,
// which only the MS3D loader makes a mesh of.
const FormatCase FORMATS[] = {
    {"m.ms3d", Loader::ms3d},    {"models/m.ms3d.bak", Loader::none}, {"walk.x.ms3d", Loader::ms3d},
    {"m.obj", Loader::obj},      {"m.3ds.ms3d", Loader::ms3d},        {"m.obj.3ds", Loader::tds},
    {"m.MS3D", Loader::ms3d},    {"m.txt", Loader::none},             {"m.x", Loader::x},
    {"M.X", Loader::x},          {"m.Obj", Loader::obj},              {"m.3DS", Loader::tds},
    {"a.x/m.ms3d", Loader::ms3d}, {"a.ms3d/m", Loader::none},
};

TEST_F(ModelTest, TheLoaderIsChosenByTheFilesLastExtension) {
    for (const FormatCase& c : FORMATS) {
        // Fresh resources and no model m for each case, so a loader chosen for one file name
        // cannot carry into the next.
        qen::Resource::finalise();
        qen::Resource::initialise();
        run("qen(models)(m) = null;");
        qen::cout.str("");
        // Names such as a.x/m.ms3d need their folder made before the file can be written; a bare
        // name has an empty parent and makes none.
        const std::filesystem::path folder = std::filesystem::path(c.filename).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder);
        SPREAD.write(c.filename);
        Model* m = load(c.filename);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(loaderOf(m->loader()), c.loader) << c.filename;
        // Only these two outcomes have a mesh count the test can state: the one triangle, or
        // nothing when no loader ran.
        if (c.loader == Loader::ms3d || c.loader == Loader::none) {
            EXPECT_EQ(m->meshes(), c.loader == Loader::ms3d ? 1 : 0) << c.filename;
        }
        // The unsupported-format line appears exactly when no loader was chosen, as for m.txt or
        // a.ms3d/m, where only a folder carries the extension.
        EXPECT_EQ(logged("@err Error: Model format not supported: " + std::string(c.filename) +
                         " (models are .ms3d, .x, .3ds and .obj files)\n"),
                  c.loader == Loader::none)
            << c.filename << ": " << log();
        // No loader tries nothing; the other loaders find nothing of theirs in the MS3D bytes.
        EXPECT_EQ(logged("Could not load"), c.loader != Loader::ms3d && c.loader != Loader::none)
            << c.filename << ": " << log();
    }
}

TEST_F(ModelTest, AnUnknownNameKeepsTheLoaderOfTheLastFileAndRunsIt) {
    Model* m = load(SPREAD);
    qen::BaseModel* loader = m->loader();
    qen::cout.str("");
    rename("other.mdl");
    // Compared by pointer: the very loader object of the last file is kept, and it then tries
    // other.mdl and finds no such file.
    EXPECT_EQ(m->loader(), loader);
    // The file is read as the statement naming it runs: the reports name that statement.
    EXPECT_EQ(log(), "@err Error: script: line 1: Model format not supported: other.mdl (models are .ms3d, .x, .3ds and "
                     ".obj files)\n"
                     "@err Error: script: line 1: Could not load other.mdl: there is no such file\n");
}

TEST_F(ModelTest, ANameOfAnotherFormatReplacesTheLoaderAndAppendsItsMeshes) {
    Model* m = load(SPREAD);
    // A text .x mesh of one triangle whose corners all lie at 8 or 9 on each axis.
    std::ofstream("m.x") << "xof 0303txt 0032\nMesh T {\n 3;\n 9;9;9;,\n 9;8;9;,\n 8;9;9;;\n 1;\n 3;0,1,2;;\n}\n";
    rename("m.x");
    EXPECT_EQ(loaderOf(m->loader()), Loader::x);
    // SPREAD's triangle stays as mesh 0 and the .x triangle is appended as mesh 1.
    ASSERT_EQ(m->meshes(), 2);
    EXPECT_EQ(m->mesh(1)->vertices()[0].x, 9);
    Vector3D min, max;
    m->AABB(min, max, false);
    // SPREAD reaches no further than 4, so a max of 9 on every axis comes only from the appended
    // mesh.
    modeltest::expectNear(max, 9, 9, 9);
}

TEST_F(ModelTest, AFileThatCannotBeOpenedOrIsEmptyIsRefusedWithOneLine) {
    for (const char* name : {"empty.x", "empty.obj", "empty.3ds", "empty.ms3d"}) {
        qen::Resource::finalise();
        qen::Resource::initialise();
        run("qen(models)(m) = null;");
        qen::cout.str("");
        // Constructing the stream creates the file with nothing in it.
        std::ofstream{name};
        load(name);
        // Each of the four loaders gives the same single line for an empty file and nothing more.
        EXPECT_EQ(log(), std::string("@err Error: Could not load ") + name + ": the file is empty\n");
    }
}

TEST_F(ModelTest, AFolderNamedLikeAModelIsRefusedWithOneLine) {
    std::filesystem::create_directory("folder.ms3d");
    Model* m = load("folder.ms3d");
    EXPECT_EQ(log(), "@err Error: Could not load folder.ms3d: it is a folder\n");
    EXPECT_EQ(m->meshes(), 0);
}

TEST_F(ModelTest, AFileThatCannotBeOpenedIsReported) {
    Model* m = load("missing.ms3d");
    EXPECT_EQ(log(), "@err Error: Could not load missing.ms3d: there is no such file\n");
    EXPECT_EQ(m->meshes(), 0);
    // No meshes table is made for a model that loaded nothing.
    EXPECT_EQ(modeltest::ModelTest::at({qen::ix::meshes}), Null);
}

struct DirCase {
    const char* path;
    const char* dir;
};

const DirCase DIRS[] = {
    {"models/hero.ms3d", "models/"},
    {"hero.ms3d", ""},
    {"a\\b\\c.ms3d", "a\\b\\"},
    {"a/b\\c/d.ms3d", "a/b\\c/"},
    {"", ""},
    {"abcdefghijklmnopqrstuvwxyz/0123456/x.ms3d", "abcdefghijklmnopqrstuvwxyz/0123456/"},
    {"/home/someone/projects/a-game/data/models/x.ms3d", "/home/someone/projects/a-game/data/models/"},
};

TEST_F(ModelTest, TheDirectoryIsThePathUpToItsLastSeparator) {
    // One loader serves every case, so each getDir call must replace the dir of the case before;
    // the bare name and the empty path after non-empty ones prove it.
    qen::ModelMS3D loader(OID::Create());
    for (const DirCase& c : DIRS) {
        loader.getDir(c.path);
        EXPECT_EQ(loader.dir(), c.dir) << c.path;
    }
}

TEST_F(ModelTest, ASecondFileAppendsItsMeshesAfterTheFirst) {
    Model* m = load(SPREAD, "a.ms3d");
    // Keeps the first mesh's handle to show it is the same object after the second file is read.
    const OID first = at({qen::ix::meshes, OID(0)});
    triangles({{{{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}}, {{{7, 7, 7}, {8, 7, 7}, {7, 8, 7}}}}).write("b.ms3d");
    rename("b.ms3d");
    // 3 meshes: one from a.ms3d, then one for each of b.ms3d's two corner lists.
    ASSERT_EQ(m->meshes(), 3);
    EXPECT_EQ(at({qen::ix::meshes, OID(0)}), first);
    EXPECT_EQ(m->mesh(1)->vertices()[0].x, 5);
    EXPECT_EQ(m->mesh(2)->vertices()[0].x, 7);
    Vector3D min, max;
    m->AABB(min, max, false);
    // min takes -1 and -2 and z 0 from SPREAD, while max takes 8, 8, 7 from b.ms3d's second
    // triangle.
    modeltest::expectNear(min, -1, -2, 0, "the bounds take in both files");
    modeltest::expectNear(max, 8, 8, 7);
}

TEST_F(ModelTest, BoundsCoverEveryVertexOfEveryMesh) {
    // Together the two lists give a box from (-1, -2, 0) to (3, 2, 4); the second triangle lies
    // inside it.
    Model* m = load(triangles({{{{-1, 0, 0}, {3, 2, 0}, {1, -2, 4}}}, {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}}}));
    Vector3D min, max, centre;
    float radius = 0;
    m->AABB(min, max, false);
    modeltest::expectNear(min, -1, -2, 0);
    modeltest::expectNear(max, 3, 2, 4);
    m->sphere(centre, radius, false);
    // The centre is the middle of the box: ((-1 + 3) / 2, (-2 + 2) / 2, (0 + 4) / 2) = (1, 0, 2).
    modeltest::expectNear(centre, 1, 0, 2);
    EXPECT_EQ(centre.w, 1);
    // (-1, 0, 0) and (1, -2, 4) lie sqrt(8) from the centre, so the radius comes from (3, 2, 0) at
    // sqrt(4 + 4 + 4).
    EXPECT_NEAR(radius, std::sqrt(12.0f), 1e-5f) << "the farthest vertex, (3, 2, 0), lies on the sphere";
}

TEST_F(ModelTest, CachedBoundsAreReturnedUntilARecomputeIsAsked) {
    Model* m = load(SPREAD);
    // Moves a vertex without telling the model, so only a recompute can see it.
    m->mesh(0)->vertices()[0].x = -101;
    Vector3D centre, min, max;
    float radius = 0;
    m->sphere(centre, radius, false);
    EXPECT_NEAR(radius, std::sqrt(12.0f), 1e-5f);
    m->AABB(min, max, false);
    EXPECT_EQ(min.x, -1);
    m->sphere(centre, radius, true);
    // With the box now running from -101 to 3 in x, the centre x is (-101 + 3) / 2 = -49.
    EXPECT_EQ(centre.x, -49);
    // From the centre (-49, 0, 2), the vertex (3, 2, 0) lies sqrt(52² + 2² + 2²) ≈ 52.08 away,
    // hence the 0.1 tolerance.
    EXPECT_NEAR(radius, 52.0f, 0.1f);
    m->AABB(min, max, false);
    EXPECT_EQ(min.x, -101) << "a recomputed sphere recomputes the box";
}

TEST_F(ModelTest, AModelWithoutVerticesHasAnInsideOutBoxAndNoRadius) {
    // An empty writer gives a file with no vertices, yet the model still gets a loader.
    Model* m = load(Ms3dWriter());
    ASSERT_NE(m->loader(), nullptr);
    Vector3D min, max, centre;
    float radius = 1;
    m->AABB(min, max, true);
    // The box starts at +10000 for min and -10000 for max, and with no vertex to narrow it, it
    // stays inside out.
    modeltest::expectNear(min, 10000, 10000, 10000);
    modeltest::expectNear(max, -10000, -10000, -10000);
    m->sphere(centre, radius, false);
    EXPECT_EQ(radius, 0);
}

TEST_F(ModelTest, MeshesBonesAndMaterialsAreFoundByTheirNames) {
    Ms3dWriter w = SPREAD;
    w.materials.push_back({"stone"});
    w.groups[0].material = 0;
    w.joints.push_back({"spine"});
    Model* m = load(w);
    ASSERT_NE(m->mesh(0), nullptr);
    // Each lookup returns the object whose ID sits under the same key in the model's tables, and a
    // mesh index past the last gives null.
    EXPECT_EQ(m->mesh(0)->getID(), at({qen::ix::meshes, OID(0)}));
    EXPECT_EQ(m->mesh(1), nullptr);
    ASSERT_NE(m->bone(OID("spine")), nullptr);
    EXPECT_EQ(m->bone(OID("spine"))->getID(), at({qen::ix::bones, OID("spine")}));
    ASSERT_NE(m->material(OID("stone")), nullptr);
    EXPECT_EQ(m->material(OID("stone"))->getID(), at({qen::ix::materials, OID("stone")}));
}

} // namespace
