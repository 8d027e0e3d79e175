// The loader of DirectX model files in their text encoding: frames become bones with their
// bind-pose matrices, meshes keep normals, texture coordinates, materials and skin weights,
// and animation sets become bone animations described as looping animations. The reader
// scans the text a character at a time, reads the blocks it knows field by field and passes
// over every other block by matching its braces. Files in the binary encoding are refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model.h"
#include "src/world/matrix.h"

namespace qen {

class Bone;
class BoneAnimation;
class Material;

class ModelX : public BaseModel {
public:
    // What getBlock finds: a known block name, or one of the scanner's own results.
    enum Token {
        WORD = 0,
        FRAME_TRANSFORM_MATRIX = 1,
        FRAME = 2,
        SKIN_MESH_HEADER = 3,
        MESH_TEXTURE_COORDS = 4,
        MESH_MATERIAL_LIST = 5,
        MESH_NORMALS = 6,
        MESH = 7,
        MATERIAL = 8,
        SKIN_WEIGHTS = 9,
        TEXTURE_FILENAME = 10,
        ANIMATION_SET = 11,
        ANIMATION_KEY = 12,
        ANIMATION = 13,
        HEADER = 14,
        TEMPLATE = 15,
        VERTEX_DUPLICATION_INDICES = 16,
        ANIM_TICKS_PER_SECOND = 17,
        END_OF_FILE = 28,
        OPEN = 32,
        CLOSE = 33,
        COMMENT = 34,
        SPACE = 35,
    };

    explicit ModelX(const tulve::OID& model);
    ~ModelX() override;

    // 0 after reading; -1 when the file is not a text file. A file that ends inside a block, or
    // has a number that cannot be read, keeps what was made before.
    int readFile(const char* path, const FileBytes& bytes) override;
    void setTemplates();
    int getBlock();

private:
    class Text;
    struct MeshData;
    // A frame's bone and its bind pose in model space.
    struct Frame {
        Bone* bone;
        Matrix pose;
    };

    // Reads an optional block name and moves past the opening brace; false (nothing taken
    // beyond the name) when the block has no brace.
    bool startBlock(std::string& name);
    bool startBlock();
    // Takes everything up to and including the brace that closes the current block.
    void endBlock();
    // Passes over the next block whole; a closing brace met first is left for the caller.
    void skipBlock();
    // A name written between braces, without its spaces; the braces are taken.
    std::string reference(size_t limit);
    // A name written between double quotes.
    std::string quoted();

    void readFrame(const Frame& parent, int depth);
    void readMesh(const Frame& frame);
    Material* readMaterial();
    void readAnimation();

    void readFaces(MeshData& mesh);
    // A count of corners and that many indices; false when they cannot be read.
    bool readPolygon(std::vector<int>& indices, int& sides);
    void readNormals(MeshData& mesh);
    void readTicks();
    void readSkinHeader(MeshData& mesh);
    void readMaterialList(MeshData& mesh);
    void readSkinWeights(MeshData& mesh);
    void readAnimationKeys(BoneAnimation* track, int& lo, int& hi, bool& warned);
    void buildMeshes(const MeshData& mesh, const Frame& frame);
    void buildMesh(const MeshData& mesh, const Frame& frame, size_t first, size_t last, Material* material);
    // The model's bone of that name, made when missing; an unusable name gives a bone no
    // name reaches.
    Bone* boneNamed(const std::string& name) const;

    // The file being read; only during readFile.
    std::unique_ptr<Text> m_text;
    std::map<std::string, int> m_templates;
    int32_t m_matCount = 100;
};

} // namespace qen
