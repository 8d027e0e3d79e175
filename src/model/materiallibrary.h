// A Wavefront material library (.mtl): each newmtl block becomes a material of the model, under
// its name in the model's materials, with its diffuse (Kd), ambient (Ka, else the diffuse),
// specular (Ks) colours, shininess (Ns), transparency (d, or Tr as its complement) and diffuse
// texture (map_Kd, found beside the library). Other lines are passed over.
#pragma once

#include <string>
#include <string_view>

#include "objectdb/oid.h"
#include "src/world/colour.h"

namespace qen {

class Material;
class TextCursor;

class MaterialLibrary {
public:
    MaterialLibrary(const tulve::OID& model, std::string path);
    void read(std::string_view text);

private:
    // What a block gives, applied to its material when the next block starts or the text ends.
    struct Block {
        Material* material = nullptr;
        Colour diffuse{0.8f, 0.8f, 0.8f, 1}, ambient, specular{0, 0, 0, 1};
        bool hasAmbient = false;
        float shininess = 0;
        float opacity = 1;
        std::string texture;
    };

    void readLine(TextCursor& in);
    void start(std::string_view name, int line);
    void finish();

    const tulve::OID m_model;
    const std::string m_path;
    std::string m_dir;
    Block m_block;
};

} // namespace qen
