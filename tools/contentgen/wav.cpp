#include "wav.h"

#include <algorithm>
#include <cmath>

#include "bytes.h"

namespace contentgen {

// The 44-byte header: RIFF, a 16-byte fmt chunk, then the data chunk.
bool writeWAV(const std::string& path, int rate, const std::vector<float>& samples) {
    const uint32_t size = static_cast<uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    putLE(out, 36 + size, 4);
    out += "WAVEfmt ";
    putLE(out, 16, 4);
    putLE(out, 1, 2); // PCM
    putLE(out, 1, 2); // mono
    putLE(out, static_cast<uint32_t>(rate), 4);
    putLE(out, static_cast<uint32_t>(rate) * 2, 4); // bytes a second
    putLE(out, 2, 2);                               // bytes a frame
    putLE(out, 16, 2);
    out += "data";
    putLE(out, size, 4);
    for (float s : samples) {
        const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767);
        putLE(out, static_cast<uint32_t>(static_cast<int16_t>(v)), 2);
    }
    return saveFile(path, out);
}

} // namespace contentgen
