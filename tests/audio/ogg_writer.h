// Writes an Ogg Vorbis file of a sine tone, so that the music tests need no sample files.
#pragma once

#include <cmath>
#include <string>

#include "tools/contentgen/ogg_writer.h"

namespace audiotest {

// A tone of the given frequency, loud, in every channel.
inline bool writeOgg(const std::string& path, int channels, int rate, double seconds, double frequency = 440) {
    return contentgen::writeOgg(path, channels, rate, std::lround(seconds * rate), [&](long i) {
        return 0.7f * static_cast<float>(std::sin(2 * M_PI * frequency * i / rate));
    });
}

} // namespace audiotest
