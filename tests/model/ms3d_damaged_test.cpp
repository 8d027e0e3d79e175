// Damaged MS3D files: a file cut anywhere or whose counts claim more than it holds is refused
// and makes nothing; entries naming what the file does not hold are left out with a warning.
#include <cmath>
#include <limits>

#include "model_fixture.h"

using modeltest::ModelTest;
using modeltest::Ms3dWriter;
using qen::Model;
using testsupport::Ms3dTriangle;
using tulve::Null;
using tulve::OID;

namespace {

// A little of everything, so that a cut lands inside every section.
Ms3dWriter everything() {
    // The vertices are three points; the fourth value on vertex 0 binds it to joint 0, spine,
    // which the later tests rely on.
    Ms3dWriter w;
    w.vertices = {{0, 0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    Ms3dTriangle t;
    t.vertices = {0, 1, 2};
    w.triangles = {t};
    // One group holding triangle 0 and using material 0.
    w.groups = {{{0}, 0}};
    w.materials = {{"stone", {}, {}, {}, 3, "stone.tga"}};
    // Spine has one rotation key at 0 s and one position key at 0.5 s; neck hangs from spine and
    // has no keys, so the file ends with neck's two 16-bit key counts.
    w.joints = {{"spine", "", {}, {}, {{0, {0, 0, 0}}}, {{0.5f, {1, 0, 0}}}}, {"neck", "spine"}};
    return w;
}

TEST_F(ModelTest, AFileCutAnywhereIsRefusedAndMakesNothing) {
    const std::string whole = everything().bytes();
    // The whole file is loaded first to show that the cuts below are what make each load fail.
    Model* m = load(everything(), "whole.ms3d");
    ASSERT_EQ(m->meshes(), 1) << "the whole file loads";
    // The model entry is cleared and the resources restarted so that the checks after the loop see
    // only what the cut loads left behind.
    run("qen(models)(m) = null;");
    qen::Resource::finalise();
    qen::Resource::initialise();
    // Every shorter length from 0 to one byte short of the whole is tried, so every section is cut
    // at least once and the complete file is never saved.
    for (size_t size = 0; size < whole.size(); ++size) {
        const std::string name = "cut" + std::to_string(size) + ".ms3d";
        Ms3dWriter::save(name, whole.substr(0, size));
        // The captured output is emptied so each search below finds only the messages of this
        // load.
        qen::cout.str("");
        m = load(name);
        ASSERT_NE(log().find("@err Error: Could not load " + name + ": " + (size ? "it ends inside its " : "the file is empty")),
                  std::string::npos)
            << log();
        // An empty file is refused before it is read.
        EXPECT_EQ(log().find("@err Error: The MS3D file '" + name + "' ends inside its ") != std::string::npos,
                  size > 0);
    }
    // m is the model from the last cut, one byte short of the whole file, and it must still hold
    // no mesh.
    EXPECT_EQ(m->meshes(), 0);
    // None of these entries may exist after the failed loads, including the rate, which is read at
    // the start of the file.
    for (const OID& key : {qen::ix::meshes, qen::ix::bones, qen::ix::materials, qen::ix::fps, qen::ix::animations}) {
        EXPECT_EQ(at({key}), Null) << key;
    }
}

// One damaged count: a name for the failure message, the byte offset of the count, and the section
// the error must name.
struct LyingCount {
    const char* name;
    size_t at; // offset of the 16-bit count
    const char* section;
};

TEST_F(ModelTest, CountsLargerThanTheFileAreRefused) {
    Ms3dWriter w = everything();
    const std::string whole = w.bytes();
    // The triangle count follows the 2-byte vertex count and three vertices of 15 bytes each.
    const size_t triangles = Ms3dWriter::VERTEX_COUNT_AT + 2 + 3 * 15;
    // The group count follows the 2-byte triangle count and the single 70-byte triangle.
    const size_t groups = triangles + 2 + 70;
    // The first group's triangle count comes 2 + 1 + 32 bytes after the group count; a bad count
    // there is reported as a fault in the groups section.
    const size_t groupTriangles = groups + 2 + 1 + 32;
    // With neck keyless, its rotation-key count sits 4 bytes from the end and its position-key
    // count 2 bytes from the end.
    const size_t lastKeys = whole.size() - 4; // the last joint has no keys
    const LyingCount cases[] = {
        {"vertices", Ms3dWriter::VERTEX_COUNT_AT, "vertices"},
        {"triangles", triangles, "triangles"},
        {"groups", groups, "groups"},
        {"a group's triangles", groupTriangles, "groups"},
        {"rotation keys", lastKeys, "joints"},
        {"position keys", lastKeys + 2, "joints"},
    };
    for (const LyingCount& c : cases) {
        std::string bytes = whole;
        // Both bytes set to 0xff make the count 65535, far more entries than the file has left.
        bytes[c.at] = bytes[c.at + 1] = '\xff';
        Ms3dWriter::save("lying.ms3d", bytes);
        run("qen(models)(m) = null;");
        qen::Resource::finalise();
        qen::Resource::initialise();
        qen::cout.str("");
        Model* m = load("lying.ms3d");
        // The trailing newline makes sure the named section ends the message, so "groups" cannot
        // match a longer word.
        EXPECT_NE(log().find(std::string("ends inside its ") + c.section + "\n"), std::string::npos)
            << c.name << ": " << log();
        EXPECT_EQ(m->meshes(), 0) << c.name;
    }
}

TEST_F(ModelTest, EntriesNamingWhatTheFileDoesNotHoldAreLeftOut) {
    Ms3dWriter w = everything();
    // There are only two joints, so joint 9 does not exist.
    w.vertices[1].bone = 9;
    Ms3dTriangle bad;
    bad.vertices = {0, 99, 2};
    w.triangles.push_back(bad);
    // Group 0 lists triangle 0, the bad triangle 1, a missing triangle 50 and triangle 0 again,
    // with a missing material; group 1 lists only the bad triangle, with a negative material.
    w.groups = {{{0, 1, 50, 0}, 7}, {{1}, -3}};
    Model* m = load(w);
    // Faulty entries only cause warnings and never stop the load.
    EXPECT_FALSE(logged("Could not load")) << log();
    for (const char* warning : {"@war MS3D vertex 1 names joint 9 of 2; it is left without a bone\n",
                                "@war MS3D triangle 1 uses vertex 99 of 3; it is left out\n",
                                "@war MS3D group 0 lists triangle 50 of 2; it is left out\n",
                                "@war MS3D group 0 names material 7 of 1; its mesh has none\n",
                                "@war MS3D group 1 names material -3 of 1; its mesh has none\n"}) {
        EXPECT_TRUE(logged(warning)) << warning << " in\n" << log();
    }
    // Group 1 loses its only triangle but still becomes a mesh, which is left empty.
    ASSERT_EQ(m->meshes(), 2);
    ASSERT_EQ(m->mesh(0)->count(), 6) << "triangle 0 twice; the bad triangle and index are left out";
    EXPECT_EQ(m->mesh(0)->skin()[0].bone, m->bone(OID("spine")));
    // Skin entry 1 is the second corner of triangle 0, which is vertex 1, the one bound to joint
    // 9.
    EXPECT_EQ(m->mesh(0)->skin()[1].bone, nullptr);
    EXPECT_EQ(m->mesh(0)->getID().Get(qen::ix::material), Null);
    EXPECT_EQ(m->mesh(1)->count(), 0);
}

TEST_F(ModelTest, NamesFillingTheirWholeFieldAreCutAt32Characters) {
    Ms3dWriter w = everything();
    const std::string longName(40, 'j');
    // Neck's parent below is given the same 40-character name, so both are cut the same way and
    // still match.
    w.joints[0].name = longName;
    w.joints[1].parent = longName;
    // A name of exactly 32 characters fills the field and must be kept whole.
    w.materials[0].name = std::string(32, 'm');
    w.materials[0].texture = std::string(40, 't');
    w.groups[0].name = std::string(40, 'g');
    load(w);
    const std::string cut(32, 'j');
    EXPECT_NE(at({qen::ix::bones, OID(cut.c_str())}), Null);
    EXPECT_EQ(at({qen::ix::bones, OID(cut.c_str()), OID("neck")}), at({qen::ix::bones, OID("neck")}));
    EXPECT_NE(at({qen::ix::materials, OID(std::string(32, 'm').c_str())}), Null);
    // The texture path is cut to 32 characters, and the warning quotes the cut path.
    EXPECT_TRUE(logged("@war Texture '" + std::string(32, 't') + "' of the model")) << log();
}

TEST_F(ModelTest, JointsWithoutANameAndKeysWithoutAFrameAreLeftOut) {
    Ms3dWriter w = everything();
    // Spine loses its name, which also unbinds vertex 0 and leaves neck without its parent.
    w.joints[0].name = "";
    // Keys at NaN and at 1e30 s have no frame; the key at 1 s becomes frame 24 at the default rate
    // of 24 fps.
    w.joints[1].rotations = {{std::numeric_limits<float>::quiet_NaN(), {0, 0, 0}}, {1e30f, {0, 0, 0}}, {1, {0, 0, 0}}};
    Model* m = load(w);
    EXPECT_TRUE(logged("@war MS3D joint '' has no usable name; it is left out\n")) << log();
    EXPECT_TRUE(logged("@war MS3D key at nan s has no frame; it is left out\n")) << log();
    EXPECT_TRUE(logged("@war MS3D key at 1e+30 s has no frame; it is left out\n")) << log();
    EXPECT_EQ(m->mesh(0)->skin()[0].bone, nullptr) << "vertex 0 belonged to the joint left out";
    const auto* anim = qen::Resource::convert<qen::BoneAnimation>(at({qen::ix::animationset, OID("default"), OID("neck")}));
    ASSERT_NE(anim, nullptr);
    ASSERT_EQ(anim->rotations().size(), 1u);
    EXPECT_EQ(anim->rotations()[0].frame, 24);
    EXPECT_TRUE(logged("Cant find bone 'spine'")) << "the parent was the joint left out";
}

} // namespace

namespace {

TEST_F(ModelTest, ARootThatIsNoBoneLeavesTopLevelJointsUnattached) {
    Ms3dWriter w = everything();
    w.joints.clear();
    w.vertices[0].bone = -1;
    load(w, "plain.ms3d");
    // The model's root is replaced by a mesh, so the joints of the file loaded next cannot hang
    // from it.
    run("qen(models)(m)(root) = qen(models)(m)(meshes)(0);");
    everything().write("skeleton.ms3d");
    // The model is loaded again from the file with joints, which find a root that is not a bone.
    rename("skeleton.ms3d");
    EXPECT_TRUE(logged("was built as another kind")) << log();
    const OID neck = at({qen::ix::bones, OID("neck")});
    EXPECT_EQ(at({qen::ix::bones, OID("spine"), OID("neck")}), neck) << "lower joints still hang from theirs";
    EXPECT_EQ(at({qen::ix::meshes, OID(0), OID("spine")}), Null);
}

} // namespace
