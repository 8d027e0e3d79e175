// The game's music: a tune of a little over three minutes that never repeats a phrase and loops
// without a seam, encoded as Ogg Vorbis.
#pragma once

#include <string>

namespace contentgen {

// Writes music/theme.ogg's content into dir (which exists); false when it cannot be written.
bool writeMusic(const std::string& dir);

} // namespace contentgen
