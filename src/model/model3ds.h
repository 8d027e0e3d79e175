// The loader of 3D Studio files: a walk over the chunk tree that makes one flat-shaded,
// unskinned mesh per object and one material per material block, with its colours and first
// texture map. Key frames are passed over, so these models are static.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model.h"
#include "src/world/vector2d.h"
#include "src/world/vector3d.h"

namespace qen {

class Material;

class Model3DS : public BaseModel {
public:
    using BaseModel::BaseModel;

    // 0 after reading. A file cut short, or a chunk whose length reaches past the file's end,
    // ends the walk with a warning; the object being read is still built.
    int readFile(const char* path, const FileBytes& bytes) override;
    // One mesh of the faces (three vertex indices each) with the named material of the model,
    // or the default material. Faces naming a vertex the object does not have are left out.
    void createMesh(const std::string& material, const std::vector<uint16_t>& faces,
                    const std::vector<Vector3D>& positions, const std::vector<Vector2D>& texcoords);
    // The material of that name in the model's materials, made there when absent; none (with a
    // warning) for a name that cannot be an attribute name.
    Material* material(const std::string& name);
    // Gives the material the texture file named, looked for beside the model.
    void addTexture(const Material* material, const std::string& name) const;
};

} // namespace qen
