#include "music.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ogg_writer.h"

namespace contentgen {

namespace {

const int RATE = 22050;
const double BEAT = 0.25; // seconds; eight beats a bar
const int BEATS_A_BAR = 8;
// Eight bars a phrase, and phrases enough for a little over three minutes: longer than a level
// takes, deaths and all, so the tune does not come round again while one is played.
const int BARS_A_PHRASE = 8;
const int PHRASES = 12;
const int BARS = BARS_A_PHRASE * PHRASES;
const int REST = -99;

// Four chord progressions in A minor, by the bass note's semitones above A3; a phrase takes one,
// in an order that does not settle into a cycle.
const int PROGRESSIONS[4][BARS_A_PHRASE] = {
    {-24, -20, -17, -22, -24, -20, -22, -19},
    {-20, -17, -22, -24, -20, -17, -19, -19},
    {-24, -19, -20, -17, -24, -22, -20, -19},
    {-17, -22, -24, -20, -17, -19, -24, -24},
};
const int PHRASE_ORDER[PHRASES] = {0, 1, 2, 0, 3, 1, 2, 3, 0, 2, 1, 3};
// The A minor scale's steps, over two octaves, as semitones above A3.
const int SCALE[] = {0, 2, 3, 5, 7, 8, 10, 12, 14, 15, 17, 19, 20, 22, 24};
const int SCALE_SIZE = sizeof SCALE / sizeof SCALE[0];

double pitch(int semitones) { return 220.0 * std::pow(2.0, semitones / 12.0); }

// A plucked note: quick attack, exponential decay, and silent again by the note's end.
double pluck(double t, double length, double frequency) {
    if (t < 0 || t >= length) return 0;
    const double envelope = std::min(1.0, t / 0.005) * std::exp(-t * 6) * (1 - t / length);
    const double w = 2 * M_PI * frequency * t;
    return envelope * (std::sin(w) + 0.3 * std::sin(2 * w) + 0.1 * std::sin(3 * w));
}

// The notes: a melody that walks the scale by a fixed pseudo-random sequence, resting now and
// then and coming back near the bar's bass note at each bar's start, so no two phrases match.
struct Score {
    std::vector<int> melody; // a note a beat
    std::vector<int> bass;   // a note a bar
    Score() {
        uint32_t seed = 2026;
        const auto next = [&seed](int n) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
        };
        int step = 7;
        for (int bar = 0; bar < BARS; ++bar) {
            const int root = PROGRESSIONS[PHRASE_ORDER[bar / BARS_A_PHRASE]][bar % BARS_A_PHRASE];
            bass.push_back(root);
            // Start the bar on a tone of its chord, an octave or two above the bass.
            int chord = (root + 24) % 12;
            while (chord < 0) chord += 12;
            for (int s = 0; s < SCALE_SIZE; ++s) {
                if (SCALE[s] % 12 == chord && std::abs(s - step) <= 3) step = s;
            }
            for (int beat = 0; beat < BEATS_A_BAR; ++beat) {
                const bool lastOfPhrase = bar % BARS_A_PHRASE == BARS_A_PHRASE - 1 && beat >= 6;
                if (lastOfPhrase || (beat > 0 && next(7) == 0)) {
                    melody.push_back(REST);
                    continue;
                }
                melody.push_back(SCALE[step]);
                step = std::clamp(step + next(5) - 2, 2, SCALE_SIZE - 1);
            }
        }
    }
};

const Score& score() {
    static const Score s_score;
    return s_score;
}

// Every note ends within its beat or bar, so the last sample leads into the first.
float sample(long i) {
    const Score& s = score();
    const double t = static_cast<double>(i) / RATE;
    const int beat = static_cast<int>(t / BEAT);
    const double inBeat = t - beat * BEAT;
    const int note = s.melody[static_cast<size_t>(beat)];
    double v = note == REST ? 0 : 0.3 * pluck(inBeat, BEAT, pitch(note));
    const int bar = beat / BEATS_A_BAR;
    const double barLength = BEATS_A_BAR * BEAT;
    const double inBar = t - bar * barLength;
    v += 0.35 * pluck(inBar, barLength, pitch(s.bass[static_cast<size_t>(bar)]));
    // The bass's fifth on the half bar, softly.
    v += 0.15 * pluck(inBar - barLength / 2, barLength / 2, pitch(s.bass[static_cast<size_t>(bar)] + 7));
    return static_cast<float>(v);
}

} // namespace

bool writeMusic(const std::string& dir) {
    const long frames = std::lround(BARS * BEATS_A_BAR * BEAT * RATE);
    return writeOgg(dir + "/theme.ogg", 1, RATE, frames, sample);
}

} // namespace contentgen
