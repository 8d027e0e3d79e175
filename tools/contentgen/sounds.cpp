#include "sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "wav.h"

namespace contentgen {

namespace {

// A sine whose frequency glides from f0 to f1, fading out; the phase is summed so the glide is smooth.
std::vector<float> chirp(double seconds, double f0, double f1) {
    const size_t n = static_cast<size_t>(seconds * SOUND_RATE);
    std::vector<float> out(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        phase += 2 * M_PI * (f0 + (f1 - f0) * t) / SOUND_RATE;
        const double attack = std::min(1.0, i / (0.01 * SOUND_RATE));
        out[i] = static_cast<float>(0.6 * attack * (1 - t) * std::sin(phase));
    }
    return out;
}

// A low falling tone under a burst of filtered noise, both dying away quickly.
std::vector<float> thump(double seconds) {
    const size_t n = static_cast<size_t>(seconds * SOUND_RATE);
    std::vector<float> out(n);
    uint32_t noise = 12345;
    double low = 0, phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / SOUND_RATE;
        noise = noise * 1664525u + 1013904223u;
        low += 0.08 * ((noise >> 8) / 8388608.0 - 1 - low);
        phase += 2 * M_PI * (110 - 60 * t / seconds) / SOUND_RATE;
        out[i] = static_cast<float>(std::exp(-t * 25) * (0.7 * std::sin(phase) + 1.5 * low));
    }
    return out;
}

// A rising arpeggio of plucked notes, the last one held: the finish.
std::vector<float> fanfare() {
    const double notes[] = {523.25, 659.25, 783.99, 1046.5}; // C, E, G and C an octave up
    const double step = 0.11, last = 0.5;
    const size_t n = static_cast<size_t>((3 * step + last) * SOUND_RATE);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / SOUND_RATE;
        const int k = std::min(3, static_cast<int>(t / step));
        const double since = t - k * step, length = k == 3 ? last : step;
        const double w = 2 * M_PI * notes[k] * since;
        const double envelope = std::min(1.0, since / 0.004) * std::exp(-since * (k == 3 ? 4 : 10)) * (1 - since / length);
        out[i] = static_cast<float>(0.5 * envelope * (std::sin(w) + 0.25 * std::sin(2 * w)));
    }
    return out;
}

} // namespace

bool writeSounds(const std::string& dir) {
    const bool jump = writeWAV(dir + "/jump.wav", SOUND_RATE, chirp(0.25, 300, 900));
    const bool land = writeWAV(dir + "/land.wav", SOUND_RATE, thump(0.2));
    const bool death = writeWAV(dir + "/death.wav", SOUND_RATE, chirp(0.7, 700, 110));
    const bool finish = writeWAV(dir + "/finish.wav", SOUND_RATE, fanfare());
    return jump && land && death && finish;
}

} // namespace contentgen
