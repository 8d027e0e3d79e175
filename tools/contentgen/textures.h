// The game's textures: the player's colours, the gears' and the goal's metal and the six faces
// of the sky.
#pragma once

#include <string>

namespace contentgen {

// The player's texture is a 4 × 4 grid of colour cells; a box of the player's mesh takes its
// texture coordinates inside one of them.
enum class PlayerCell { skin, shirt, trousers, shoes, hair };
const int PLAYER_CELLS = 4;

// Writes every texture into dir (which exists); false when a file cannot be written.
bool writeTextures(const std::string& dir);

} // namespace contentgen
