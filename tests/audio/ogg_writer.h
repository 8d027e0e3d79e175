// Writes an Ogg Vorbis file of a sine tone, so that the music tests need no sample files.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "tools/contentgen/ogg_writer.h"

namespace audiotest {

// A tone of the given frequency, loud, in every channel.
inline bool writeOgg(const std::string& path, int channels, int rate, double seconds, double frequency = 440) {
    return contentgen::writeOgg(path, channels, rate, std::lround(seconds * rate), [&](long i) {
        return 0.7f * static_cast<float>(std::sin(2 * M_PI * frequency * i / rate));
    });
}

// A tone whose loudness rises from a tenth to 0.8 over its length, so that its end is the loudest part.
inline bool writeRamp(const std::string& path, int channels, int rate, double seconds) {
    const long frames = std::lround(seconds * rate);
    return contentgen::writeOgg(path, channels, rate, frames, [&](long i) {
        const double loudness = 0.1 + 0.7 * static_cast<double>(i) / static_cast<double>(frames);
        return static_cast<float>(loudness * std::sin(2 * M_PI * 440 * i / rate));
    });
}

// Links of a chained stream, one after another in one file: each a tone of its own format.
struct Link {
    int channels, rate;
    double seconds, frequency;
};
inline bool writeChain(const std::string& path, const std::vector<Link>& links) {
    int serial = 1;
    for (const Link& l : links) {
        const bool written = contentgen::writeOgg(
            path, l.channels, l.rate, std::lround(l.seconds * l.rate),
            [&](long i) { return 0.7f * static_cast<float>(std::sin(2 * M_PI * l.frequency * i / l.rate)); },
            serial > 1, serial);
        if (!written) return false;
        ++serial;
    }
    return true;
}

} // namespace audiotest
