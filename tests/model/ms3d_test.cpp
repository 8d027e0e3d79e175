// The MS3D loader: meshes with their vertices and skins, materials with textures, the joint
// hierarchy with bind poses, key frames and the default animation, as scripts see them.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "model_fixture.h"
#include "src/model/boneanimation.h"
#include "src/render/texture.h"
#include "src/world/colours.h"

using modeltest::ModelTest;
using modeltest::Ms3dWriter;
using qen::Bone;
using qen::ix::animation;
using qen::Matrix;
using qen::Model;
using qen::Vector3D;
using testsupport::Ms3dJoint;
using testsupport::Ms3dMaterial;
using testsupport::Ms3dTriangle;
using tulve::Null;
using tulve::OID;

namespace {

// A quarter turn in radians, used for bind rotations and for building the expected quaternions.
const float HALF_PI = 1.5707963f;

// Two triangles over four vertices, a group each, both of material 0 (with a texture), and a
// second material no group uses; vertex 1 is bound to joint 1.
Ms3dWriter twoGroups() {
    Ms3dWriter w;
    // The fourth value binds vertex 1 to joint 1, left arm; the others give no joint.
    w.vertices = {{0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0}, {1, 1, 0}};
    Ms3dTriangle first;
    first.vertices = {0, 1, 2};
    // Each corner has its own normal, so a shared vertex can have different normals in different
    // triangles.
    first.normals = {{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}};
    first.s = {0, 1, 0};
    // Texture t is negated into v, so t = -1 on corner 2 gives v = 1.
    first.t = {0, 0, -1};
    Ms3dTriangle second;
    second.vertices = {1, 3, 2};
    second.t = {0.25f, 0.5f, 0.75f};
    w.triangles = {first, second};
    w.groups = {{{0}, 0}, {{1}, 0}};
    // The three colours are ambient, diffuse and specular, followed by a shininess of 12 and a
    // Windows-style relative texture path.
    w.materials = {{"skin", {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.9f, 1, 0, 1}, 12, "..\\tex\\skin.tga"},
                   {"unused", {}, {}, {}, 1, "unused.tga"}};
    // 40 frames at the default 24 fps, with 2.5 s of playing time.
    w.frames = 40;
    w.time = 2.5f;
    // Hips turns a quarter about z and sits at (2, 0, 0); left arm turns about x and z, sits at
    // (0, 3, 0), has a rotation key at 0.49 s and a position key at 1 s.
    w.joints = {{"hips", "", {0, 0, HALF_PI}, {2, 0, 0}},
                {"left arm", "hips", {HALF_PI, 0, HALF_PI}, {0, 3, 0}, {{0.49f, {0, 0, HALF_PI}}}, {{1, {0, 1, 0}}}}};
    return w;
}

// Reads one named channel of a colour record, such as r or a, as a float.
float element(const OID& o, const char* name) { return static_cast<float>(o.Get(OID(name))); }

void expectIdentity(const Matrix& m, const char* what) {
    // Indices 0, 5, 10 and 15 are the diagonal of the 4×4 matrix, so i % 5 == 0 selects exactly
    // the entries that must be 1.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], i % 5 == 0 ? 1 : 0, 1e-5f) << what << ", element " << i;
}

TEST_F(ModelTest, EachGroupBecomesATriangleListOfItsTriangles) {
    Model* m = load(twoGroups());
    ASSERT_EQ(m->meshes(), 2);
    const qen::Mesh* mesh = m->mesh(0);
    ASSERT_EQ(mesh->count(), 3);
    const qen::Vertex* v = mesh->vertices();
    modeltest::expectNear({v[1].x, v[1].y, v[1].z}, 1, 0, 0, "position of the corner's vertex");
    modeltest::expectNear({v[1].nx, v[1].ny, v[1].nz}, 0, 1, 0, "the corner's own normal");
    modeltest::expectNear({v[2].nx, v[2].ny, v[2].nz}, 1, 0, 0);
    EXPECT_EQ(v[1].u, 1);
    EXPECT_EQ(v[2].v, 1) << "v is the negated t";
    // u goes from 0 at (0,0,0) to 1 at (1,0,0) while v depends only on y, so the tangent is +x for
    // every corner.
    for (int k = 0; k < 3; ++k) modeltest::expectNear({v[k].tx, v[k].ty, v[k].tz}, 1, 0, 0, "tangent");
    // Mesh 1 is triangle {1, 3, 2}: its vertex 0 is file vertex 1 with t = 0.25, so v = -0.25, and
    // its vertex 1 is file vertex 3 at (1, 1, 0).
    const qen::Vertex* w = m->mesh(1)->vertices();
    EXPECT_EQ(w[0].v, -0.25f);
    EXPECT_EQ(w[1].x, 1);
    EXPECT_EQ(w[1].y, 1);
}

TEST_F(ModelTest, EveryVertexHasOneFullInfluenceOfItsJoint) {
    Model* m = load(twoGroups());
    const qen::Mesh* mesh = m->mesh(0);
    ASSERT_EQ(mesh->influences(), 1);
    EXPECT_EQ(mesh->skin()[0].weight, 1);
    EXPECT_EQ(mesh->skin()[0].bone, nullptr);
    // The joint named "left arm" is found as left_arm.
    EXPECT_EQ(mesh->skin()[1].bone, m->bone(OID("left_arm")));
    EXPECT_NE(mesh->skin()[1].bone, nullptr);
}

TEST_F(ModelTest, GroupsOfOneMaterialShareItAndItsTexture) {
    // An empty file at tex/skin.tga is enough for the texture lookup to succeed.
    std::filesystem::create_directories("tex");
    std::ofstream("tex/skin.tga");
    Model* m = load(twoGroups(), "models/hero.ms3d");
    const OID material = at({qen::ix::materials, OID("skin")});
    ASSERT_NE(material, Null);
    EXPECT_EQ(m->mesh(0)->getID().Get(qen::ix::material), material);
    EXPECT_EQ(m->mesh(1)->getID().Get(qen::ix::material), material);
    EXPECT_EQ(at({qen::ix::materials, OID("unused")}), Null) << "only records a group uses are made";
    const OID ambient = material.Get(qen::ix::ambient);
    EXPECT_FLOAT_EQ(element(ambient, "r"), 0.1f);
    EXPECT_FLOAT_EQ(element(ambient, "a"), 0.4f);
    EXPECT_FLOAT_EQ(element(material.Get(qen::ix::diffuse), "g"), 0.6f);
    EXPECT_FLOAT_EQ(element(material.Get(qen::ix::specular), "r"), 0.9f);
    EXPECT_EQ(static_cast<float>(material.Get(qen::ix::shininess)), 12);
    const qen::Texture* texture = m->material(OID("skin"))->texture();
    ASSERT_NE(texture, nullptr);
    // The path is resolved from the model's own directory, with backslashes turned into slashes.
    EXPECT_STREQ(tulve::tstring(texture->getID().Get(qen::ix::filename)), "models/../tex/skin.tga");
    const std::string text = log();
    // If the message appears at most once, its first and last positions are equal; the next check
    // makes sure it does appear.
    EXPECT_EQ(text.find("Texture found"), text.rfind("Texture found")) << "one texture: " << text;
    EXPECT_NE(text.find("Texture found: models/../tex/skin.tga\n"), std::string::npos) << text;
}

TEST_F(ModelTest, AGroupWithoutMaterialMakesAMeshWithout) {
    Ms3dWriter w = twoGroups();
    // A material index of -1 means the group has no material.
    w.groups[1].material = -1;
    Model* m = load(w);
    EXPECT_EQ(m->mesh(1)->getID().Get(qen::ix::material), Null);
    EXPECT_NE(m->mesh(0)->getID().Get(qen::ix::material), Null);
}

TEST_F(ModelTest, AMaterialThatExistsByNameIsReusedUnchanged) {
    Ms3dWriter w = twoGroups();
    w.write("a.ms3d");
    Model* m = load("a.ms3d");
    // The script changes the loaded material so that the check below can show whether the second
    // file overwrites it.
    run("qen(models)(m)(materials)(skin)(shininess) = 77;");
    w.materials[0].shininess = 5;
    w.write("b.ms3d");
    rename("b.ms3d");
    // The two groups of b.ms3d are added to the two meshes of a.ms3d.
    ASSERT_EQ(m->meshes(), 4);
    EXPECT_EQ(m->mesh(3)->getID().Get(qen::ix::material), at({qen::ix::materials, OID("skin")}));
    // The shininess set by the script survives, and the 5 from b.ms3d is ignored.
    EXPECT_EQ(static_cast<int>(at({qen::ix::materials, OID("skin"), qen::ix::shininess})), 77);
}

TEST_F(ModelTest, TheFileTellsItsRateAndTheDefaultAnimationPlaysAllFrames) {
    Model* m = load(twoGroups(), "models/hero.ms3d");
    // A search with rfind starting at position 0 only matches at the very start, so the log must
    // begin with these lines.
    EXPECT_EQ(log().rfind("Loading 'models/hero.ms3d'\nfps: 24  time: 2.5\n", 0), 0u) << log();
    EXPECT_EQ(static_cast<float>(at({qen::ix::fps})), 24);
    EXPECT_EQ(at({animation}), OID("default"));
    const OID description = at({qen::ix::animations, OID("default")});
    EXPECT_EQ(description.Get(qen::ix::animset), OID("default"));
    EXPECT_EQ(description.Get(qen::ix::start), OID(0));
    // The default animation runs from frame 0 to the file's frame count, 40.
    EXPECT_EQ(description.Get(qen::ix::end), OID(40));
    EXPECT_EQ(description.Get(qen::ix::loop), tulve::True);
    EXPECT_EQ(m->loader()->joints(), 2) << "the number the bone matrices are sized by";
}

TEST_F(ModelTest, AModelWithoutJointsHasNoSkeletonNorSkinButItsRate) {
    Ms3dWriter w = twoGroups();
    w.joints.clear();
    // No vertex is bound to a joint, so no mesh needs a skin.
    w.vertices[1].bone = -1;
    // A rate of 30 replaces the default 24 and is still stored when there are no joints.
    w.fps = 30;
    Model* m = load(w);
    EXPECT_EQ(static_cast<float>(at({qen::ix::fps})), 30);
    for (const OID& key : {qen::ix::animations, animation, qen::ix::bones, qen::ix::root, qen::ix::animationset}) {
        EXPECT_EQ(at({key}), Null) << key;
    }
    EXPECT_EQ(m->loader()->joints(), 0);
    for (int i = 0; i < m->meshes(); ++i) {
        EXPECT_EQ(m->mesh(i)->influences(), 0) << "nothing moves a vertex: mesh " << i << " needs no skin";
        EXPECT_EQ(m->mesh(i)->skin(), nullptr);
    }
}

TEST_F(ModelTest, JointsHangFromTheRootByNameWithSpacesTurnedToUnderscores) {
    Model* m = load(twoGroups());
    const OID root = at({qen::ix::root});
    const OID hips = at({qen::ix::bones, OID("hips")});
    const OID arm = at({qen::ix::bones, OID("left_arm")});
    ASSERT_NE(root, Null);
    EXPECT_EQ(root.Get(OID("hips")), hips);
    EXPECT_EQ(hips.Get(OID("left_arm")), arm);
    // Left arm hangs only from hips, never straight from the root.
    EXPECT_EQ(root.Get(OID("left_arm")), Null);
    EXPECT_EQ(m->loader()->root()->getID(), root);
    // Bone indices follow the order of the joints in the file.
    EXPECT_EQ(m->bone(OID("hips"))->m_index, 0);
    EXPECT_EQ(m->bone(OID("left_arm"))->m_index, 1);
    expectIdentity(m->loader()->root()->m_local, "root bind pose");
    expectIdentity(m->loader()->root()->m_inverse, "root inverse");
}

TEST_F(ModelTest, BindPosesRotateXThenYThenZAndTheInverseUndoesTheWholeChain) {
    Model* m = load(twoGroups());
    const Bone* hips = m->bone(OID("hips"));
    const Bone* arm = m->bone(OID("left_arm"));
    // A quarter turn about z moves (1,0,0) to (0,1,0), and adding the bind position (2,0,0) gives
    // (2,1,0).
    modeltest::expectNear(hips->m_local * Vector3D(1, 0, 0), 2, 1, 0, "z turn of x, then the bind position");
    // x turns y onto z, then z leaves z alone; the other order would give -x.
    modeltest::expectNear(arm->m_local * Vector3D(0, 1, 0), 0, 3, 1, "x turn first");
    expectIdentity(hips->m_local * hips->m_inverse, "hips");
    // The arm's inverse undoes the product of the hips and arm bind poses, not just the arm's own
    // pose.
    expectIdentity((hips->m_local * arm->m_local) * arm->m_inverse, "left arm below the hips");
}

TEST_F(ModelTest, KeysBecomeFramesOfTheDefaultSetRelativeToTheBindPose) {
    load(twoGroups());
    const OID set = at({qen::ix::animationset, OID("default")});
    // Hips has no keys, so the default set has no entry for it.
    EXPECT_EQ(set.Get(OID("hips")), Null) << "a joint without keys has no animation";
    const qen::BoneAnimation* anim = qen::Resource::convert<qen::BoneAnimation>(set.Get(OID("left_arm")));
    ASSERT_NE(anim, nullptr);
    ASSERT_EQ(anim->rotations().size(), 1u);
    EXPECT_EQ(anim->rotations()[0].frame, 11) << "0.49 s at 24 fps is frame 11.76, truncated";
    // The bind rotation Qz·Qx of (pi/2, 0, pi/2) times the key's quarter turn about z.
    const qen::Quaternion half(std::sin(HALF_PI / 2), 0, 0, std::cos(HALF_PI / 2));
    const qen::Quaternion z(0, 0, std::sin(HALF_PI / 2), std::cos(HALF_PI / 2));
    const qen::Quaternion expected = (z * half) * z;
    const qen::Quaternion& r = anim->rotations()[0].rotation;
    EXPECT_NEAR(r.x, expected.x, 1e-5f);
    EXPECT_NEAR(r.y, expected.y, 1e-5f);
    EXPECT_NEAR(r.z, expected.z, 1e-5f);
    EXPECT_NEAR(r.w, expected.w, 1e-5f);
    ASSERT_EQ(anim->positions().size(), 1u);
    // The key at 1 s is frame 24 at 24 fps.
    EXPECT_EQ(anim->positions()[0].frame, 24);
    const Vector3D& p = anim->positions()[0].value;
    // The bind position (0,3,0) plus the key's (0,1,0) gives (0,4,0).
    modeltest::expectNear(p, 0, 4, 0, "bind position plus the key's offset");
    // A w of 1 marks the value as a point.
    EXPECT_EQ(p.w, 1);
}

TEST_F(ModelTest, AJointWhoseParentIsNotThereHangsFromTheRoot) {
    Ms3dWriter w;
    // Hand is listed before its parent arm, and self names itself as its parent.
    w.joints = {{"hand", "arm"}, {"arm", ""}, {"self", "self"}};
    Model* m = load(w);
    // Hand's parent arm is reported as missing even though it comes later in the file, so a parent
    // is found only among the joints before it.
    EXPECT_NE(log().find("Cant find bone 'arm'\n"), std::string::npos) << log();
    EXPECT_NE(log().find("Cant find bone 'self'\n"), std::string::npos) << log();
    const OID root = at({qen::ix::root});
    for (const char* name : {"hand", "arm", "self"}) {
        EXPECT_EQ(root.Get(OID(name)), at({qen::ix::bones, OID(name)})) << name;
    }
    EXPECT_EQ(at({qen::ix::bones, OID("self"), OID("self")}), Null) << "no bone is its own child";
    // Hand has only a name and a parent, so its inverse is the identity of the root it hangs from.
    expectIdentity(m->bone(OID("hand"))->m_inverse, "the root's inverse is the parent's");
}

} // namespace
