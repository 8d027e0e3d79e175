// DirectX text models: frames as bones with their matrices, meshes cut by material with
// normals, texture coordinates and skins, materials with textures, animation sets, and files
// that are binary, cut short or malformed.
#include <fstream>

#include "model_fixture.h"
#include "src/model/modelx.h"
#include "src/render/texture.h"
#include "src/world/colours.h"

using modeltest::ModelTest;
using qen::Bone;
using qen::BoneAnimation;
using qen::Model;
using qen::Vertex;
using tulve::Null;
using tulve::OID;

namespace {

// Every text .x file here starts with this header, which loadX writes before the body.
const char* const HEAD = "xof 0303txt 0032\n";

// A skeleton of two frames, a mesh in the lower frame and a skinned mesh of two faces with
// two materials, and one animation set.
const char* const SKELETON = R"(template Frame {
 <3d82ab46-62da-11cf-ab39-0020af71e433>
 [...]
}
Header {
 1;
 0;
 1;
}
# exported for the tests
Frame Hips {
 FrameTransformMatrix {
  1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0,13.0,14.0,15.0,16.0;;
 }
 Frame Knee {
  FrameTransformMatrix {
   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,-2.0,0.0,1.0;;
  }
  { Body }
  Mesh Shin {
   3;
   0.0;0.0;0.0;,
   1.0;0.0;0.0;,
   0.0;1.0;0.0;;
   1;
   3;0,1,2;;
  }
 }
}
Mesh Body {
 4;
 0.0;0.0;0.0;,
 1.0;0.0;0.0;,
 0.0;1.0;0.0;,
 1.0;1.0;0.0;;
 2;
 3;0,1,2;,
 3;1,3,2;;
 MeshNormals {
  4;
  0.0;0.0;1.0;,
  0.0;0.0;1.0;,
  0.0;0.0;1.0;,
  0.0;0.0;-1.0;;
  2;
  3;0,1,2;,
  3;1,3,2;;
 }
 MeshTextureCoords {
  4;
  0.25;0.75;,
  1.0;0.0;,
  0.0;1.0;,
  1.0;1.0;;
 }
 MeshMaterialList {
  2;
  2;
  0,
  1;;
  Material Skin {
   1.0;0.5;0.0;1.0;;
   12.5;
   0.1;0.2;0.3;;
   0.0;0.0;0.0;;
   TextureFilename {
    "skin.png";
   }
  }
  Material {
   0.2;0.2;0.2;1.0;;
   0.0;
   0.0;0.0;0.0;;
   0.0;0.0;0.0;;
  }
 }
 XSkinMeshHeader {
  2;
  4;
  2;
 }
 VertexDuplicationIndices {
  4;
  4;
  0,1,2,3;
 }
 SkinWeights {
  "Hips";
  2;
  0,
  1;
  1.0,
  0.25;
  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,5.0,6.0,7.0,1.0;;
 }
 SkinWeights {
  "Knee";
  1;
  1;
  0.75;
  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,2.0,0.0,1.0;;
 }
}
AnimationSet Walk {
 Animation {
  { Knee }
  AnimationKey {
   0;
   2;
   0;4;1.0,0.0,0.0,0.0;;,
   4800;4;0.0,1.0,0.0,0.0;;;
  }
  AnimationKey {
   1;
   1;
   0;3;2.0,2.0,2.0;;;
  }
  AnimationKey {
   2;
   2;
   0;3;0.0,1.0,2.0;;,
   2400;3;3.0,4.0,5.0;;;
  }
 }
}
)";

// A mesh of one triangle per line of faces over four vertices; extra is written after the faces.
std::string quad(const std::string& faces, const std::string& extra = "") {
    // Vertices 0 to 3 lie at (0,0), (1,0), (0,1) and (1,1); faces must bring its own count line
    // and closing ;;.
    return "Mesh Quad {\n 4;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;,\n 1;1;0;;\n" + faces + extra + "\n}\n";
}

class ModelXTest : public ModelTest {
protected:
    Model* loadX(const std::string& body, const std::string& filename = "models/m.x") {
        // Binary mode keeps line ends such as a lone carriage return exactly as the body gives
        // them.
        std::ofstream(filename, std::ios::binary) << HEAD << body;
        return load(filename);
    }
    static const Bone* bone(const char* name) {
        // Looks the bone up by name in the model's bones table, and returns nullptr for a missing
        // name rather than converting Null.
        const OID b = at({qen::ix::bones, OID(name)});
        return b == Null ? nullptr : qen::Resource::convert<Bone>(b);
    }
};

void expectPosition(const Vertex& v, float x, float y, float z, const char* what) {
    EXPECT_EQ(v.x, x) << what;
    EXPECT_EQ(v.y, y) << what;
    EXPECT_EQ(v.z, z) << what;
}

TEST_F(ModelXTest, FramesBecomeBonesWithTheirMatricesAndHierarchy) {
    Model* m = loadX(SKELETON);
    ASSERT_NE(m->loader(), nullptr);
    EXPECT_FALSE(logged("Could not load")) << log();
    EXPECT_TRUE(logged("Loading 'models/m.x'\n"));
    // flipped is set once an .x file is read; the binary-file test shows it stays unset when the
    // file is refused.
    EXPECT_EQ(at({qen::ix::flipped}), tulve::True);
    const Bone* hips = bone("Hips");
    const Bone* knee = bone("Knee");
    ASSERT_TRUE(hips && knee);
    EXPECT_EQ(at({qen::ix::root, OID("Hips")}), hips->getID());
    EXPECT_EQ(hips->getID().Get(OID("Knee")), knee->getID());
    EXPECT_EQ(hips->m_index, 0);
    EXPECT_EQ(knee->m_index, 1);
    EXPECT_EQ(m->loader()->joints(), 2);
    // Hips' matrix is written 1.0 to 16.0, so element k holding k + 1 shows the matrix kept in the
    // file's order.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(hips->m_local[k], k + 1) << "element " << k;
    EXPECT_EQ(knee->m_local[13], -2);
    // Hips' SkinWeights matrix has 5.0, 6.0, 7.0 as elements 12 to 14, and Knee's has 2.0 as
    // element 13.
    EXPECT_EQ(hips->m_inverse[12], 5) << "the skin weights carry the inverse bind pose";
    EXPECT_EQ(knee->m_inverse[13], 2);
    // Knee refers to Body by name before Body is defined at the top level.
    EXPECT_TRUE(logged("@dbg Mesh Reference 'Body'\n")) << log();
}

TEST_F(ModelXTest, MeshesKeepNormalsTextureCoordinatesAndWindingReversed) {
    Model* m = loadX(SKELETON);
    ASSERT_EQ(m->meshes(), 3) << "Shin, then Body cut into one mesh per material";
    const qen::Mesh* shin = m->mesh(0);
    ASSERT_EQ(shin->count(), 3);
    // Shin sits inside Knee with no SkinWeights of its own, so each corner gets one record: Knee
    // at weight 1.
    ASSERT_EQ(shin->influences(), 1) << "a mesh without a skin follows its frame";
    EXPECT_EQ(shin->skin()[0].weight, 1.0f);
    EXPECT_EQ(shin->skin()[0].bone, bone("Knee"));
    EXPECT_EQ(shin->vertices()[0].nz, 0) << "no normals: zero";

    const qen::Mesh* first = m->mesh(1);
    const qen::Mesh* second = m->mesh(2);
    ASSERT_EQ(first->count(), 3);
    ASSERT_EQ(second->count(), 3);
    EXPECT_EQ(first->vertices()[0].u, 0.25f);
    // The file's v of 0.75 is stored negated.
    EXPECT_EQ(first->vertices()[0].v, -0.75f);
    EXPECT_EQ(first->vertices()[0].nz, 1.0f);
    // Winding is reversed by swapping each triangle's last two corners, so face 1, 3, 2 is stored
    // as 1, 2, 3 and corner 2 is vertex 3 at (1, 1, 0).
    expectPosition(second->vertices()[2], 1, 1, 0, "face 1, 3, 2 ends with vertex 3");
    EXPECT_EQ(second->vertices()[2].nz, -1.0f);
    // Face 0 uses material 0 and face 1 uses material 1, so Body is cut into two meshes of one
    // face each.
    EXPECT_TRUE(logged("@dbg Material 0 on 1 faces from 0\n")) << log();
    EXPECT_TRUE(logged("@dbg Material 1 on 1 faces from 1\n"));
}

TEST_F(ModelXTest, SkinWeightsFillEachVertexsFreeRecordsInOrder) {
    Model* m = loadX(SKELETON);
    ASSERT_EQ(m->meshes(), 3);
    EXPECT_TRUE(logged("@dbg SkinHeader : max 2 weights per vertex\n"));
    const qen::Mesh* first = m->mesh(1);
    // The header allows 2 weights per vertex, so corner k owns records 2k and 2k + 1; corner 2 is
    // vertex 1, with records 4 and 5.
    ASSERT_EQ(first->influences(), 2);
    const qen::MeshSkin* skin = first->skin();
    // Corner 0 is vertex 0, corner 2 is vertex 1.
    EXPECT_EQ(skin[0].weight, 1.0f);
    EXPECT_EQ(skin[0].bone, bone("Hips"));
    // Vertex 0 has only Hips' weight, so its second record stays empty: weight 0 and no bone.
    EXPECT_EQ(skin[1].weight, 0.0f);
    EXPECT_EQ(skin[1].bone, nullptr);
    // The records fill in the order of the SkinWeights blocks, so vertex 1 gets Hips' 0.25 first
    // and then Knee's 0.75.
    EXPECT_EQ(skin[4].weight, 0.25f);
    EXPECT_EQ(skin[4].bone, bone("Hips"));
    EXPECT_EQ(skin[5].weight, 0.75f);
    EXPECT_EQ(skin[5].bone, bone("Knee"));
}

TEST_F(ModelXTest, MaterialsAreNamedColouredAndTextured) {
    Model* m = loadX(SKELETON);
    ASSERT_EQ(m->meshes(), 3);
    const OID skin = at({qen::ix::materials, OID("Skin")});
    ASSERT_NE(skin, Null);
    EXPECT_EQ(m->mesh(1)->getID().Get(qen::ix::material), skin);
    // The unnamed second material is stored under the name mat100.
    EXPECT_EQ(m->mesh(2)->getID().Get(qen::ix::material), at({qen::ix::materials, OID("mat100")}))
        << "the first unnamed material of a file";
    const qen::Colour diffuse = qen::readColour(skin.Get(qen::ix::diffuse));
    const qen::Colour ambient = qen::readColour(skin.Get(qen::ix::ambient));
    const qen::Colour specular = qen::readColour(skin.Get(qen::ix::specular));
    EXPECT_EQ(diffuse.g, 0.5f);
    EXPECT_EQ(diffuse.a, 1.0f);
    // Ambient is half the diffuse, alpha included: (1, 0.5, 0, 1) gives r 0.5, g 0.25, a 0.5.
    EXPECT_EQ(ambient.r, 0.5f);
    EXPECT_EQ(ambient.g, 0.25f);
    EXPECT_EQ(ambient.a, 0.5f);
    // Specular takes the file's 0.1, 0.2, 0.3 with alpha 1.
    EXPECT_EQ(specular.b, 0.3f);
    EXPECT_EQ(specular.a, 1.0f);
    EXPECT_EQ(static_cast<float>(skin.Get(qen::ix::shininess)), 12.5f);
    const OID texture = skin.Get(qen::ix::texture);
    ASSERT_NE(texture, Null);
    EXPECT_EQ(std::string(static_cast<const char*>(tulve::tstring(texture.Get(qen::ix::filename)))),
              "models/skin.png")
        << "textures are looked for beside the model";
}

TEST_F(ModelXTest, AnimationSetsHoldKeysAndAreDescribedAsLoops) {
    loadX(SKELETON);
    // Tracks are kept per set and then per bone name, here Walk and Knee.
    const OID track = at({qen::ix::animationset, OID("Walk"), OID("Knee")});
    ASSERT_NE(track, Null);
    const BoneAnimation* a = qen::Resource::convert<BoneAnimation>(track);
    // Key type 0 holds rotations, 1 scales and 2 positions; each list keeps its keys in file
    // order.
    ASSERT_EQ(a->rotations().size(), 2u);
    EXPECT_EQ(a->rotations()[0].frame, 0);
    EXPECT_EQ(a->rotations()[0].rotation.w, -1.0f) << "w = 1, x = y = z = 0 is stored as (0, 0, 0, -1)";
    EXPECT_EQ(a->rotations()[1].frame, 4800);
    // The second rotation key, written 0, 1, 0, 0, keeps x at 1.
    EXPECT_EQ(a->rotations()[1].rotation.x, 1.0f);
    ASSERT_EQ(a->scales().size(), 1u);
    EXPECT_EQ(a->scales()[0].value.y, 2.0f);
    ASSERT_EQ(a->positions().size(), 2u);
    EXPECT_EQ(a->positions()[1].frame, 2400);
    EXPECT_EQ(a->positions()[1].value.z, 5.0f);
    const OID walk = at({qen::ix::animations, OID("Walk")});
    ASSERT_NE(walk, Null);
    EXPECT_EQ(walk.Get(qen::ix::animset), OID("Walk"));
    // The description spans the first and last key frames, 0 to 4800, and is marked as a loop.
    EXPECT_EQ(walk.Get(qen::ix::start), OID(0));
    EXPECT_EQ(walk.Get(qen::ix::end), OID(4800));
    EXPECT_EQ(walk.Get(qen::ix::loop), tulve::True);
}

TEST_F(ModelXTest, KeysThatStartAfterFrameOneStillStartTheAnimationAtOne) {
    loadX("AnimationSet Late {\n Animation {\n  {Hips}\n  AnimationKey {\n   2;\n   2;\n"
          "   10;3;0,0,0;;,\n   20;3;1,1,1;;;\n  }\n }\n}\n"
          "AnimationSet Empty {\n Animation {\n  {Hips}\n }\n}\n");
    EXPECT_EQ(at({qen::ix::animations, OID("Late"), qen::ix::start}), OID(1));
    EXPECT_EQ(at({qen::ix::animations, OID("Late"), qen::ix::end}), OID(20));
    // Empty has a track but no keys, so the set is stored while no animation description is made
    // for it.
    EXPECT_EQ(at({qen::ix::animations, OID("Empty")}), Null) << "a set without keys is not described";
    EXPECT_NE(at({qen::ix::animationset, OID("Empty")}), Null);
}

TEST_F(ModelXTest, MatrixKeysAreWarnedOnceAndDoNotDisturbTheKeysAfterThem) {
    loadX("AnimationSet Bent {\n Animation {\n  {Hips}\n  AnimationKey {\n   4;\n   2;\n"
          "   0;16;1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;,\n   5;16;1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;;\n  }\n"
          "  AnimationKey {\n   2;\n   1;\n   7;3;1,2,3;;;\n  }\n }\n}\n");
    const std::string text = log();
    // find equal to rfind means the warning occurs at most once, though two matrix keys are read;
    // the next check makes sure it occurs at all.
    EXPECT_EQ(text.find("@war Matrix keys not supported!\n"), text.rfind("@war Matrix keys not supported!\n"));
    EXPECT_TRUE(logged("@war Matrix keys not supported!\n")) << text;
    const OID track = at({qen::ix::animationset, OID("Bent"), OID("Hips")});
    ASSERT_NE(track, Null);
    const BoneAnimation* a = qen::Resource::convert<BoneAnimation>(track);
    ASSERT_EQ(a->positions().size(), 1u);
    EXPECT_EQ(a->positions()[0].frame, 7);
    EXPECT_EQ(a->positions()[0].value.y, 2.0f);
    // The end is 7, the frame of the one position key.
    EXPECT_EQ(at({qen::ix::animations, OID("Bent"), qen::ix::end}), OID(7));
}

TEST_F(ModelXTest, FacesAreCutIntoMeshesByRunsOfMaterial) {
    const std::string list = " MeshMaterialList {\n  2;\n  5;\n  0,0,1,1,0;;\n  Material A {\n   1;1;1;1;;\n   0;\n"
                             "   0;0;0;;\n   0;0;0;;\n  }\n  Material B {\n   1;1;1;1;;\n   0;\n   0;0;0;;\n   0;0;0;;\n  }\n }\n";
    Model* m = loadX(quad(" 5;\n 3;0,1,2;,\n 3;1,3,2;,\n 3;0,1,3;,\n 3;0,3,2;,\n 3;2,1,0;;\n", list));
    // Faces run with materials 0, 0, 1, 1, 0: one mesh per run of the same material, so the last
    // face makes a third mesh although it shares A with the first run.
    ASSERT_EQ(m->meshes(), 3);
    EXPECT_EQ(m->mesh(0)->count(), 6);
    EXPECT_EQ(m->mesh(1)->count(), 6);
    EXPECT_EQ(m->mesh(2)->count(), 3);
    EXPECT_EQ(m->mesh(2)->getID().Get(qen::ix::material), at({qen::ix::materials, OID("A")}));
    EXPECT_EQ(m->mesh(1)->getID().Get(qen::ix::material), at({qen::ix::materials, OID("B")}));
    for (const char* line : {"@dbg Material 0 on 2 faces from 0\n", "@dbg Material 1 on 2 faces from 2\n",
                             "@dbg Material 0 on 1 faces from 4\n"}) {
        EXPECT_TRUE(logged(line)) << line << log();
    }
    EXPECT_EQ(m->mesh(0)->influences(), 0) << "a mesh at the root has no skin";
}

// Corners 0, 1, 3, 2 make the triangles (0, 1, 3) and (0, 3, 2), each wound the other way.
TEST_F(ModelXTest, APolygonIsAFanOfTrianglesAroundItsFirstCorner) {
    // The four-cornered face gives two triangles and the three-cornered one gives one, so 9
    // corners in all.
    Model* m = loadX(quad(" 2;\n 4;0,1,3,2;,\n 3;0,1,2;;\n"));
    EXPECT_FALSE(logged("@war")) << log();
    ASSERT_EQ(m->meshes(), 1);
    ASSERT_EQ(m->mesh(0)->count(), 9);
    const Vertex* v = m->mesh(0)->vertices();
    const float expected[9][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {0, 0}, {0, 1}, {1, 0}};
    for (int k = 0; k < 9; ++k) expectPosition(v[k], expected[k][0], expected[k][1], 0, std::to_string(k).c_str());
}

// The normal of each corner is the one the face list of the normals names for it, not the
// normal listed at the vertex's own index.
TEST_F(ModelXTest, NormalsListedByFaceGoToTheirCorners) {
    const std::string normals = " MeshNormals {\n  2;\n  0;0;1;,\n  1;0;0;;\n  2;\n  4;1,1,0,0;,\n  3;1,0,1;;\n }\n";
    Model* m = loadX(quad(" 2;\n 4;0,1,3,2;,\n 3;0,1,2;;\n", normals));
    ASSERT_EQ(m->meshes(), 1);
    const Vertex* v = m->mesh(0)->vertices();
    // Normal 0 is (0, 0, 1) and normal 1 is (1, 0, 0). The first face lists 1, 1, 0, 0 for corners
    // 0, 1, 3, 2, so its stored triangle (0, 3, 1) gets nx 1, 0, 1.
    const float nx[9] = {1, 0, 1, 1, 0, 0, 1, 1, 0};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(v[k].nx, nx[k]) << k;
        EXPECT_EQ(v[k].nz, 1 - nx[k]) << k;
    }
}

// A box in a frame two frames deep is drawn where its frames put it, and follows the frame
// when it moves.
TEST_F(ModelXTest, AMeshWithoutASkinIsPlacedByItsFrames) {
    Model* m = loadX("Frame Arm {\n FrameTransformMatrix {\n  1,0,0,0,0,1,0,0,0,0,1,0,10,0,0,1;;\n }\n"
                     " Frame Hand {\n  FrameTransformMatrix {\n   0,1,0,0,-1,0,0,0,0,0,1,0,0,5,0,1;;\n  }\n" +
                     quad(" 1;\n 3;0,1,2;;\n",
                          " MeshNormals {\n  1;\n  1;0;0;;\n  1;\n  3;0,0,0;;\n }\n") + " }\n}\n");
    ASSERT_EQ(m->meshes(), 1);
    const Vertex* v = m->mesh(0)->vertices();
    // Vertex 1 at (1, 0, 0) turns a quarter to (0, 1, 0), then moves by (0, 5, 0) and (10, 0, 0).
    expectPosition(v[0], 10, 5, 0, "vertex 0");
    // v[2] is vertex 1 because the last two corners are swapped, while vertex 2 at (0, 1, 0) turns
    // to (-1, 0, 0) and lands at (9, 5, 0).
    expectPosition(v[2], 10, 6, 0, "vertex 1");
    expectPosition(v[1], 9, 5, 0, "vertex 2");
    // The one normal, (1, 0, 0), turns a quarter with Hand's matrix to (0, 1, 0).
    EXPECT_EQ(v[0].ny, 1) << "normals turn with the frames";
    const Bone* hand = bone("Hand");
    ASSERT_EQ(m->mesh(0)->skin()[0].bone, hand);
    // Applying Hand's inverse to the placed vertex 1 must bring it back to (1, 0, 0) in the mesh's
    // own space.
    const qen::Vector3D back = hand->m_inverse * qen::Vector3D(10, 6, 0);
    modeltest::expectNear(back, 1, 0, 0, "the bone's inverse undoes the frames");
}

TEST_F(ModelXTest, BlockNamesMatchInAnyCaseAndTexturePathsAreKeptWhole) {
    const std::string name(40, 't');
    const std::string list = " MeshMaterialList {\n  1;\n  1;\n  0;;\n  Material Skin {\n   1;1;1;1;;\n   0;\n   0;0;0;;\n"
                             "   0;0;0;;\n   TextureFileName {\n    \"..\\\\textures\\\\" + name + ".jpg\";\n   }\n  }\n }\n";
    // The lower-case frame keyword, its brace after two lines of 40 blanks, and the upper-case
    // ANIMTICKSPERSECOND all have to be recognised.
    Model* m = loadX("frame Top\n" + std::string(40, ' ') + "\n" + std::string(40, ' ') + "{\n" +
                     quad(" 1;\n 3;0,1,2;;\n", list) + "}\nANIMTICKSPERSECOND {\n 4800;\n}\n");
    ASSERT_NE(bone("Top"), nullptr) << "a frame whose brace follows many blanks: " << log();
    ASSERT_EQ(m->meshes(), 1);
    const OID texture = at({qen::ix::materials, OID("Skin"), qen::ix::texture});
    ASSERT_NE(texture, Null);
    EXPECT_EQ(std::string(static_cast<const char*>(tulve::tstring(texture.Get(qen::ix::filename)))),
              "models/../textures/" + name + ".jpg");
    EXPECT_EQ(at({qen::ix::fps}), OID(4800)) << "ticks per second set the model's rate";
}

TEST_F(ModelXTest, TheTicksPerSecondLeaveAScriptsRateAlone) {
    std::ofstream("m.x", std::ios::binary) << HEAD << "AnimTicksPerSecond {\n 4800;\n}\n" + quad(" 1;\n 3;0,1,2;;\n");
    // The script sets fps to 30 before the model loads, so the file's 4800 must not replace it.
    run("qen(models)(m) = {(fps, 30), (filename, \"m.x\")};");
    ASSERT_EQ(qen::Resource::get<Model>(OID("m"))->meshes(), 1);
    EXPECT_EQ(at({qen::ix::fps}), OID(30));
}

TEST_F(ModelXTest, ABinaryFileIsRefused) {
    // The header's format field says bin, followed by 40 zero bytes.
    std::ofstream("models/b.x", std::ios::binary) << "xof 0303bin 0032" << std::string(40, '\0');
    Model* m = load("models/b.x");
    EXPECT_EQ(log(), "Loading 'models/b.x'\nCant read binary .x files.\n@err Error: Could not load models/b.x: it is a binary .x "
                     "file; only text .x files are read\n");
    EXPECT_EQ(m->meshes(), 0);
    // A refused binary file sets nothing on the model, not even flipped.
    EXPECT_EQ(at({qen::ix::flipped}), Null);
}

struct BadCase {
    const char* what;
    std::string body;
    const char* message; // expected in the log
    int meshes;
    int faceVertices; // vertices of the first mesh
};

// Allows one weight per vertex, so a second weight for the same vertex is too many.
const std::string SKIN_HEADER = " XSkinMeshHeader {\n  1;\n  1;\n  1;\n }\n";
const std::string IDENTITY = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;\n";

// Damage either loses the whole file, with 0 meshes and a refusal, or keeps what was read around
// it. For example, faces naming vertex 9 or -1 of 4 are dropped while the third face stays, and
// 70000 faces counted with one given runs into the end of the file.
const BadCase BAD[] = {
    {"cut inside the positions", "Mesh Cut {\n 4;\n 0;0;0;,\n 1;0", "ends inside a block", 0, 0},
    {"more positions counted than given", "Mesh Few {\n 9;\n 0;0;0;,\n 1;0;0;;\n 1;\n 3;0,1,2;;\n}\n",
     "has a number that cannot be read", 0, 0},
    {"more faces counted than given", quad(" 70000;\n 3;0,1,2;;\n"), "ends inside a block", 0, 0},
    {"corners beyond the positions", quad(" 3;\n 3;0,1,9;,\n 3;0,-1,2;,\n 3;0,1,2;;\n"),
     "face 1 with vertex -1 of 4; it is left out", 1, 3},
    {"a stray closing brace", "}\n" + quad(" 1;\n 3;0,1,2;;\n"), "closes a block it never opened", 1, 3},
    {"a missing closing brace", quad(" 1;\n 3;0,1,2;;\n").substr(0, quad(" 1;\n 3;0,1,2;;\n").size() - 2),
     "ends inside a block", 1, 3},
    {"unknown blocks inside and outside", "DeclData Top {\n 1; { nested { deeper } }\n}\n" +
                                              quad(" 1;\n 3;0,1,2;;\n", " FVFData {\n  2; {x}\n }\n"),
     "Loading", 1, 3},
    {"skin weights without a header",
     quad(" 1;\n 3;0,1,2;;\n", " SkinWeights {\n  \"Hips\";\n  1;\n  0;\n  1.0;\n  " + IDENTITY + " }\n"),
     "@err Error: Found SkinWeights block but no XSkinMeshHeader\n", 1, 3},
    {"more weights for a vertex than the header allows",
     quad(" 1;\n 3;0,1,2;;\n", SKIN_HEADER + " SkinWeights {\n  \"Hips\";\n  2;\n  0,0;\n  0.5,0.5;\n  " + IDENTITY +
                                   " }\n"),
     "@err Error: Skin index too high\n", 1, 3},
    {"a weight for a vertex beyond the positions",
     quad(" 1;\n 3;0,1,2;;\n", SKIN_HEADER + " SkinWeights {\n  \"Hips\";\n  1;\n  7;\n  0.5;\n  " + IDENTITY + " }\n"),
     "@err Error: Skin index too high\n", 1, 3},
    {"a header asking too many weights", quad(" 1;\n 3;0,1,2;;\n", " XSkinMeshHeader {\n  2000000000;\n }\n"),
     "weights per vertex, not 1 to", 1, 3},
    {"a material index beyond the list",
     quad(" 1;\n 3;0,1,2;;\n", " MeshMaterialList {\n  1;\n  1;\n  5;;\n  {Missing}\n }\n"),
     "names material 5 of 1; its faces have none", 1, 3},
    {"a lone carriage return between blocks", "AnimationSet S {\r Animation {\r {A}\r }\r}\r" + quad(" 1;\n 3;0,1,2;;\n"),
     "Loading", 1, 3},
    {"a number that cannot be read", quad(" 1;\n 3;0,x,2;;\n"), "has a number that cannot be read", 0, 0},
    {"frames nested deeper than the stack allows", std::string(3000, '{') + "Frame A {" + std::string(300, '{'),
     "ends inside a block", 0, 0},
};

TEST_F(ModelXTest, DamagedFilesAreReadAsFarAsTheyMakeSense) {
    for (const BadCase& c : BAD) {
        qen::Resource::finalise();
        qen::Resource::initialise();
        run("qen(models)(m) = null;");
        qen::cout.str("");
        // Each case starts from fresh resources and no model m, as in the loader table test.
        Model* m = loadX(c.body);
        ASSERT_NE(m, nullptr) << c.what;
        EXPECT_TRUE(logged(c.message)) << c.what << ":\n" << log();
        // Like the OBJ loader, it refuses the file only when no mesh came from it.
        EXPECT_EQ(logged("Could not load"), c.meshes == 0) << c.what << ": a file that gave nothing is refused";
        ASSERT_EQ(m->meshes(), c.meshes) << c.what << ":\n" << log();
        if (c.meshes) {
            EXPECT_EQ(m->mesh(0)->count(), c.faceVertices) << c.what;
        }
    }
}

TEST_F(ModelXTest, DeeplyNestedFramesArePassedOverBelowTheLimit) {
    std::string body;
    // 300 nested frames put the first quad at depth 300, past the 256-frame limit.
    for (int i = 0; i < 300; ++i) body += "Frame F" + std::to_string(i) + " {\n";
    body += quad(" 1;\n 3;0,1,2;;\n");
    for (int i = 0; i < 300; ++i) body += "}\n";
    // This quad comes after all 300 braces close, back at the top level.
    body += quad(" 1;\n 3;0,1,2;;\n");
    Model* m = loadX(body);
    EXPECT_TRUE(logged("lies deeper than 256 frames; it is passed over")) << log().substr(0, 300);
    ASSERT_EQ(m->meshes(), 1) << "the mesh below the limit is passed over, the one after is read";
    // F0 to F255 are the 256 frames allowed, so F256 is the first to be passed over.
    EXPECT_NE(bone("F255"), nullptr);
    EXPECT_EQ(bone("F256"), nullptr);
}

} // namespace
