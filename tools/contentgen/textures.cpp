#include "textures.h"

#include <cmath>
#include <cstdint>

#include "tga.h"

namespace contentgen {

namespace {

// A repeatable grain from 0 to 1 for a pixel.
float grain(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

Rgba shade(const Rgba& c, float f) {
    return mix({0, 0, 0, 255}, c, f);
}

Rgba playerColour(PlayerCell cell, int x, int y) {
    const float g = 0.9f + 0.1f * grain(x, y, 1);
    switch (cell) {
    case PlayerCell::skin: return shade({232, 190, 150, 255}, g);
    case PlayerCell::shirt: return shade((y / 4) % 2 ? Rgba{200, 40, 40, 255} : Rgba{230, 220, 210, 255}, g);
    case PlayerCell::trousers: return shade({40, 60, 130, 255}, g);
    case PlayerCell::shoes: return shade({70, 45, 30, 255}, g);
    case PlayerCell::hair: return shade({90, 60, 20, 255}, g);
    }
    return {255, 0, 255, 255};
}

Picture player() {
    const int size = 64, cell = size / PLAYER_CELLS;
    Picture p(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int index = (y / cell) * PLAYER_CELLS + x / cell;
            const auto c = static_cast<PlayerCell>(index % (static_cast<int>(PlayerCell::hair) + 1));
            p.at(x, y) = playerColour(c, x, y);
        }
    }
    return p;
}

// Brushed metal in rings about the centre, with a darker band at every eighth of the radius:
// steel for the gears, brass for the goal.
Picture gear(const Rgba& metal) {
    const int size = 128;
    Picture p(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float r = std::hypot(x - size / 2 + 0.5f, y - size / 2 + 0.5f) / (size / 2);
            const float ring = 0.5f + 0.5f * std::cos(r * 50.0f);
            const bool band = std::fmod(r * 8.0f, 1.0f) < 0.08f;
            const float light = (band ? 0.55f : 0.8f) + 0.1f * ring + 0.1f * grain(x, y, 2);
            p.at(x, y) = shade(metal, light);
        }
    }
    return p;
}

const Rgba HORIZON{200, 225, 250, 255};
const Rgba ZENITH{40, 90, 200, 255};
const Rgba GROUND{120, 150, 190, 255};

// A side face runs from the horizon's pale blue at its middle up to the zenith's deep blue
// and down to a greyer blue; the top is the zenith, the bottom the ground colour.
Picture sky(float bottom, float top) {
    const int size = 128;
    Picture p(size, size);
    for (int y = 0; y < size; ++y) {
        const float h = bottom + (top - bottom) * (y + 0.5f) / size; // -1 straight down, 1 straight up
        const Rgba c = h >= 0 ? mix(HORIZON, ZENITH, std::sqrt(h)) : mix(HORIZON, GROUND, std::sqrt(-h));
        for (int x = 0; x < size; ++x) p.at(x, y) = c;
    }
    return p;
}

} // namespace

bool writeTextures(const std::string& dir) {
    const struct {
        const char* name;
        Picture picture;
    } files[] = {
        {"player.tga", player()},           {"gear.tga", gear({190, 185, 170, 255})},
        {"goal.tga", gear({235, 185, 60, 255})},
        {"sky_left.tga", sky(-1, 1)},       {"sky_right.tga", sky(-1, 1)},
        {"sky_front.tga", sky(-1, 1)},      {"sky_back.tga", sky(-1, 1)},
        {"sky_top.tga", sky(1, 1)},         {"sky_bottom.tga", sky(-1, -1)},
    };
    bool ok = true;
    for (const auto& f : files) ok = writeTGA(dir + "/" + f.name, f.picture) && ok;
    return ok;
}

} // namespace contentgen
