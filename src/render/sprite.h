// A sprite sheet: a texture cut into a grid of equal frames, counted row by row from frame 0
// at texture coordinate (0, 0), with flags for mirroring the frame and for facing the camera.
#pragma once

#include "src/core/index.h"
#include "src/world/resource.h"

namespace qen {

class Texture;

class Sprite : public Resource {
public:
    // A sheet has at least one column, one row and one frame.
    explicit Sprite(const tulve::OID& object);

    // Sheets live under QEN.sprites.
    static tulve::OID location() { return ix::sprites; }
    static void initialise();
    static void finalise() {}

    // The sheet's image: its texture attribute, else the default texture.
    Texture* texture() const;
};

} // namespace qen
