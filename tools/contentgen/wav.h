// Sound effects written as canonical 16-bit mono PCM WAV files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace contentgen {

// Samples from -1 to 1, clipped, at the given rate.
bool writeWAV(const std::string& path, int rate, const std::vector<float>& samples);

} // namespace contentgen
