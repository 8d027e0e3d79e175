#include "music.h"

#include <cmath>

#include "ogg_writer.h"

namespace contentgen {

namespace {

const int RATE = 22050;
const double BEAT = 0.25; // seconds; eight beats a bar
const int REST = -99;
// Semitones above A3 for each beat of the melody, and the bass note of each bar.
const int MELODY[] = {3, 7, 10, 7, 12, 10, 7, 5, 3, 5, 7, 10, 8, 7, 5, REST,
                      0, 3, 7, 3, 8, 7, 3, 2, 0, 2, 3, 7, 5, 3, 2, REST};
const int BASS[] = {-9, -4, -12, -7};
const int BEATS = sizeof MELODY / sizeof MELODY[0];
const int BEATS_A_BAR = BEATS / (sizeof BASS / sizeof BASS[0]);

double pitch(int semitones) { return 220.0 * std::pow(2.0, semitones / 12.0); }

// A plucked note: quick attack, exponential decay, and silent again by the note's end.
double pluck(double t, double length, double frequency) {
    if (t < 0 || t >= length) return 0;
    const double envelope = std::min(1.0, t / 0.005) * std::exp(-t * 6) * (1 - t / length);
    const double w = 2 * M_PI * frequency * t;
    return envelope * (std::sin(w) + 0.3 * std::sin(2 * w) + 0.1 * std::sin(3 * w));
}

// Every note ends within its beat or bar, so the last sample leads into the first.
float sample(long i) {
    const double t = static_cast<double>(i) / RATE;
    const int beat = static_cast<int>(t / BEAT);
    const double inBeat = t - beat * BEAT;
    double v = MELODY[beat] == REST ? 0 : 0.3 * pluck(inBeat, BEAT, pitch(MELODY[beat]));
    const int bar = beat / BEATS_A_BAR;
    const double barLength = BEATS_A_BAR * BEAT;
    v += 0.35 * pluck(t - bar * barLength, barLength, pitch(BASS[bar]));
    return static_cast<float>(v);
}

} // namespace

bool writeMusic(const std::string& dir) {
    const long frames = std::lround(BEATS * BEAT * RATE);
    return writeOgg(dir + "/theme.ogg", 1, RATE, frames, sample);
}

} // namespace contentgen
