#include "tga.h"

#include <algorithm>
#include <cmath>

#include "bytes.h"

namespace contentgen {

Rgba mix(const Rgba& a, const Rgba& b, float t) {
    Rgba out;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(std::lround(a[i] + (b[i] - a[i]) * std::clamp(t, 0.0f, 1.0f)));
    return out;
}

// Header: no identification field, no colour map, raw true colour, origin at the bottom
// left, 32 bits with 8 of alpha. Pixels follow as B, G, R, A.
bool writeTGA(const std::string& path, const Picture& picture) {
    std::string out;
    putLE(out, 0, 2);
    putLE(out, 2, 1);
    out.append(9, '\0'); // the empty colour map (5 bytes) and the origin 0,0 (4 bytes)
    putLE(out, static_cast<uint32_t>(picture.width), 2);
    putLE(out, static_cast<uint32_t>(picture.height), 2);
    putLE(out, 32, 1);
    putLE(out, 8, 1);
    for (const Rgba& p : picture.pixels) {
        out += static_cast<char>(p[2]);
        out += static_cast<char>(p[1]);
        out += static_cast<char>(p[0]);
        out += static_cast<char>(p[3]);
    }
    return saveFile(path, out);
}

} // namespace contentgen
