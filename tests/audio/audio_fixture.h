// Sounds and music on a real OpenAL Soft device: its wave backend writes what was played to
// a file that the tests read back. Removing the file's directory before start-up leaves the
// engine without a device, the silent path. The world's registries and a GL context come
// from the world's fixture, since cameras place the listener.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "src/audio/isound.h"
#include "src/audio/music.h"
#include "src/audio/sound.h"
#include "world/view_fixture.h"

namespace audiotest {

// The place the wave backend writes to, fixed for the whole process: OpenAL Soft reads its
// configuration once, at its first use.
inline std::filesystem::path recordingDir() {
    static const std::filesystem::path dir = [] {
        const auto base = std::filesystem::temp_directory_path() / ("audio_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(base);
        std::ofstream(base / "alsoft.conf") << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                                               "frequency = 44100\nhrtf = false\n[wave]\nfile = "
                                            << (base / "wave" / "out.wav").string() << "\n";
        ::setenv("ALSOFT_CONF", (base / "alsoft.conf").c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "wave", 1);
        static std::filesystem::path removed = base;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        return base / "wave";
    }();
    return dir;
}

// Interleaved 16-bit stereo frames read back from the wave backend's file.
struct Recording {
    std::vector<int16_t> left, right;

    // Frames where either channel is louder than a whisper.
    size_t audible() const {
        size_t n = 0;
        for (size_t i = 0; i < left.size(); ++i) n += std::abs(left[i]) > 64 || std::abs(right[i]) > 64;
        return n;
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

// A canonical 44-byte header and the samples after it, with every field the test may bend.
struct Wav {
    int channels = 1;
    int rate = 22050;
    int bits = 16;
    int format = 1;
    std::string riff = "RIFF", wave = "WAVE";
    std::vector<uint8_t> samples;
    long dataLength = -1; // the length the header claims; -1 for the true one
    size_t cut = SIZE_MAX;  // the file ends after this many bytes

    // A sine tone at 1 kHz, loud, of the given length.
    static Wav tone(int channels, int bits, int rate, double seconds) {
        Wav w;
        w.channels = channels;
        w.bits = bits;
        w.rate = rate;
        const int frames = static_cast<int>(rate * seconds);
        for (int i = 0; i < frames; ++i) {
            const double v = 0.8 * std::sin(2 * 3.14159265 * 1000 * i / rate);
            for (int c = 0; c < channels; ++c) {
                if (bits == 8) {
                    w.samples.push_back(static_cast<uint8_t>(128 + v * 127));
                } else {
                    const auto s = static_cast<int16_t>(v * 32767);
                    w.samples.push_back(static_cast<uint8_t>(s & 0xff));
                    w.samples.push_back(static_cast<uint8_t>((s >> 8) & 0xff));
                }
            }
        }
        return w;
    }

    void write(const std::string& path) const {
        std::string out;
        const auto number = [&](uint32_t v, int size) {
            for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        };
        const uint32_t length = dataLength < 0 ? static_cast<uint32_t>(samples.size()) : static_cast<uint32_t>(dataLength);
        out += riff;
        number(36 + length, 4);
        out += wave;
        out += "fmt ";
        number(16, 4);
        number(format, 2);
        number(channels, 2);
        number(rate, 4);
        number(rate * channels * bits / 8, 4);
        number(channels * bits / 8, 2);
        number(bits, 2);
        out += "data";
        number(length, 4);
        out.append(samples.begin(), samples.end());
        std::ofstream(path, std::ios::binary) << out.substr(0, std::min(cut, out.size()));
    }
};

class AudioTest : public worldtest::ViewTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(recordingDir());
        ViewTest::SetUp();
        start();
    }
    void TearDown() override {
        stop();
        ViewTest::TearDown();
    }

    // The engine's audio start-up and shutdown, in the game's orders.
    void start() {
        if (m_started) return;
        qen::Sound::initialise();
        qen::Music::initialise();
        m_started = true;
    }
    void stop() {
        if (!m_started) return;
        qen::Music::finalise();
        qen::Instance::destroyAll();
        qen::Resource::destroyAll();
        qen::Sound::finalise();
        m_started = false;
    }
    // Stops everything, so that the device finishes its file, and reads what it played.
    Recording recording() {
        stop();
        return readRecording(recordingDir() / "out.wav");
    }

    // Runs the frame's audio steps until done says so or the time runs out, as the main loop would.
    static bool frames(const std::function<bool()>& done, double seconds = 5) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            qen::Music::update();
            qen::ISound::updateAll();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The script path of a sound instance of the current scene.
    static std::string at(const std::string& name) { return "qen(scenes)(cur)(instances)(sounds)(" + name + ")"; }

    // A sound instance of the current scene on a sound resource of its own that names file,
    // entered whole with the given further attributes ("(loop, true), (x, 2)"). The scene
    // builds it as soon as it is entered, since the sounds section is registered.
    qen::ISound* emitter(const std::string& name, const std::string& file, const std::string& attributes = "") {
        if (section("sounds") == tulve::Null) run("qen(scenes)(cur)(instances)(sounds) = {};");
        run(("qen(sounds)(" + name + ") = {(filename, \"" + file + "\")};" + at(name) + " = {(sound, qen(sounds)(" +
             name + "))" + (attributes.empty() ? "" : ", " + attributes) + "};")
                .c_str());
        const tulve::OID object = section("sounds").Get(tulve::OID(name.c_str()));
        EXPECT_FALSE(qen::ISound::s_sounds.empty());
        if (qen::ISound::s_sounds.empty() || qen::ISound::s_sounds.back()->getID() != object) return nullptr;
        return qen::ISound::s_sounds.back();
    }

    static ALint sourceInt(ALuint source, ALenum what) {
        ALint v = -1;
        alGetSourcei(source, what, &v);
        return v;
    }
    static float sourceFloat(ALuint source, ALenum what) {
        float v = -1;
        alGetSourcef(source, what, &v);
        return v;
    }
    static std::array<float, 3> source3(ALuint source, ALenum what) {
        std::array<float, 3> v{-1, -1, -1};
        alGetSource3f(source, what, &v[0], &v[1], &v[2]);
        return v;
    }

    bool m_started = false;
};

} // namespace audiotest
