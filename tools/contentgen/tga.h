// Pictures the generator draws, written as uncompressed 32-bit TGA files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace contentgen {

using Rgba = std::array<uint8_t, 4>;

struct Picture {
    Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
    Rgba& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }

    int width, height;
    std::vector<Rgba> pixels; // bottom row first, as textures are uploaded
};

// A colour part way from a to b (t from 0 to 1).
Rgba mix(const Rgba& a, const Rgba& b, float t);

bool writeTGA(const std::string& path, const Picture& picture);

} // namespace contentgen
