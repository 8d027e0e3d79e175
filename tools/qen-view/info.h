// What a model or picture file holds, found without a window: the loader's messages,
// meshes, materials and their textures, joints, animations, bounds and load time; a
// picture's size, channels and format.
#pragma once

#include <ostream>
#include <string>

namespace view {

// Writes the report of one file as text, or as one JSON object on a line; false when the
// file could not be loaded.
bool report(const std::string& path, bool json, std::ostream& out);

} // namespace view
