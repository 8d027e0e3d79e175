// What OpenAL Soft played, read back: its wave backend writes the device's output to a file.
// A process (and the programs it starts) records once it has called recordInto, before its first
// use of OpenAL: the library reads its configuration once.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

// Writes a configuration into folder that sends OpenAL Soft's output, 16-bit stereo at 44.1 kHz,
// to the file wav, and points this process's environment at it.
inline void recordInto(const std::filesystem::path& folder, const std::filesystem::path& wav) {
    std::ofstream(folder / "alsoft.conf") << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                                             "frequency = 44100\nhrtf = false\n[wave]\nfile = "
                                          << wav.string() << "\n";
    ::setenv("ALSOFT_CONF", (folder / "alsoft.conf").c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "wave", 1);
}

// Interleaved 16-bit stereo frames read back from the wave backend's file.
struct Recording {
    std::vector<int16_t> left, right;

    // Frames where either channel is louder than a whisper.
    size_t audible() const {
        size_t n = 0;
        for (size_t i = 0; i < left.size(); ++i) n += loud(i);
        return n;
    }
    static bool loud(int16_t s) { return std::abs(s) > 64; }
    bool loud(size_t frame) const { return loud(left[frame]) || loud(right[frame]); }
    // The first frame louder than a whisper, or the length when there is none.
    size_t first() const {
        size_t i = 0;
        while (i < left.size() && !loud(i)) ++i;
        return i;
    }
    // The loudest sample of either channel in frames [from, to).
    double peak(size_t from, size_t to) const {
        int most = 0;
        for (size_t i = from; i < std::min(to, left.size()); ++i) {
            most = std::max({most, std::abs(left[i]), std::abs(right[i])});
        }
        return most;
    }
    // The longest run of quiet frames between the first and the last loud one.
    size_t longestGap() const {
        size_t last = left.size();
        while (last > 0 && !loud(last - 1)) --last;
        size_t longest = 0, run = 0;
        for (size_t i = first(); i < last; ++i) {
            run = loud(i) ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        return longest;
    }
    // The pitch of the left channel in frames [from, to): upward zero crossings a second.
    double frequency(size_t from, size_t to) const {
        int crossings = 0;
        to = std::min(to, left.size());
        for (size_t i = from + 1; i < to; ++i) crossings += left[i - 1] < 0 && left[i] >= 0;
        return to > from ? crossings * 44100.0 / static_cast<double>(to - from) : 0;
    }
    static double energy(const std::vector<int16_t>& channel) {
        double sum = 0;
        for (int16_t s : channel) sum += static_cast<double>(s) * s;
        return sum;
    }
};

// Walks the RIFF chunks, so the backend's extensible format header is read as it is.
inline Recording readRecording(const std::filesystem::path& path) {
    Recording r;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                     static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
    };
    if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF") return r;
    int channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string tag(bytes.data() + at, 4);
        const size_t size = std::min<size_t>(u32(at + 4), bytes.size() - at - 8);
        if (tag == "fmt ") {
            channels = static_cast<uint8_t>(bytes[at + 10]);
            bits = static_cast<uint8_t>(bytes[at + 22]);
        } else if (tag == "data" && channels == 2 && bits == 16) {
            for (size_t i = 0; i + 4 <= size; i += 4) {
                const char* f = bytes.data() + at + 8 + i;
                r.left.push_back(static_cast<int16_t>(static_cast<uint8_t>(f[0]) | static_cast<uint8_t>(f[1]) << 8));
                r.right.push_back(static_cast<int16_t>(static_cast<uint8_t>(f[2]) | static_cast<uint8_t>(f[3]) << 8));
            }
        }
        at += 8 + size + (size & 1);
    }
    return r;
}

} // namespace testsupport
