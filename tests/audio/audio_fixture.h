// Sounds and music on a real OpenAL Soft device: its wave backend writes what was played to
// a file that the tests read back. Removing the file's directory before start-up leaves the
// engine without a device, the silent path. The world's registries and a GL context come
// from the world's fixture, since cameras place the listener.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "src/audio/isound.h"
#include "src/audio/music.h"
#include "src/audio/sound.h"
#include "support/recording.h"
#include "world/view_fixture.h"

namespace audiotest {

using testsupport::readRecording;
using testsupport::Recording;

// The place the wave backend writes to, fixed for the whole process: OpenAL Soft reads its
// configuration once, at its first use.
inline std::filesystem::path recordingDir() {
    static const std::filesystem::path dir = [] {
        const auto base = std::filesystem::temp_directory_path() / ("audio_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(base);
        testsupport::recordInto(base, base / "wave" / "out.wav");
        static std::filesystem::path removed = base;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        return base / "wave";
    }();
    return dir;
}

// A WAV file: a RIFF header, a fmt chunk and the data chunk with the samples, with every field
// the test may bend and other chunks around them.
struct Wav {
    int channels = 1;
    int rate = 22050;
    int bits = 16;
    int format = 1;
    int formatSize = 16; // 18 adds an empty extension, 40 the extensible format's
    int subformat = 1;   // the extensible format's code
    std::string riff = "RIFF", wave = "WAVE";
    std::string before, between; // whole chunks before fmt and between fmt and data
    bool formatChunk = true, dataChunk = true;
    std::vector<uint8_t> samples;
    long dataLength = -1; // the length the header claims; -1 for the true one
    size_t cut = SIZE_MAX;  // the file ends after this many bytes

    // A sine tone at 1 kHz, loud, of the given length; in integers of 8, 16, 24 or 32 bits, or
    // in floats of 32 or 64 bits when format is 3.
    static Wav tone(int channels, int bits, int rate, double seconds, int format = 1) {
        Wav w;
        w.channels = channels;
        w.bits = bits;
        w.rate = rate;
        w.format = format;
        const int frames = static_cast<int>(rate * seconds);
        for (int i = 0; i < frames; ++i) {
            const double v = 0.8 * std::sin(2 * 3.14159265 * 1000 * i / rate);
            for (int c = 0; c < channels; ++c) w.sample(v);
        }
        return w;
    }
    // Appends one sample of the value v, from -1 to 1, in the file's layout.
    void sample(double v) {
        if (bits == 8) {
            samples.push_back(static_cast<uint8_t>(128 + v * 127));
            return;
        }
        uint64_t raw;
        if (format == 3 && bits == 32) {
            const float f = static_cast<float>(v);
            uint32_t b;
            std::memcpy(&b, &f, 4);
            raw = b;
        } else if (format == 3) {
            std::memcpy(&raw, &v, 8);
        } else {
            raw = static_cast<uint64_t>(static_cast<int64_t>(v * static_cast<double>((int64_t(1) << (bits - 1)) - 1)));
        }
        for (int i = 0; i < bits / 8; ++i) samples.push_back(static_cast<uint8_t>(raw >> (8 * i)));
    }

    static std::string number(uint32_t v, int size) {
        std::string out;
        for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        return out;
    }
    // A chunk of the tag and body, with the pad byte an odd body needs.
    static std::string chunk(const std::string& tag, const std::string& body) {
        return tag + number(static_cast<uint32_t>(body.size()), 4) + body + (body.size() % 2 ? std::string(1, '\0') : "");
    }

    std::string formatBody() const {
        std::string body = number(format, 2) + number(channels, 2) + number(rate, 4) +
                           number(rate * channels * bits / 8, 4) + number(channels * bits / 8, 2) + number(bits, 2);
        if (formatSize == 18) body += number(0, 2);
        if (formatSize == 40) {
            body += number(22, 2) + number(bits, 2) + number(channels == 1 ? 4 : 3, 4) + number(subformat, 2) +
                    std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
        }
        return body.substr(0, static_cast<size_t>(formatSize));
    }

    void write(const std::string& path) const {
        std::string body = wave + before;
        if (formatChunk) body += chunk("fmt ", formatBody());
        body += between;
        if (dataChunk) {
            const uint32_t length = dataLength < 0 ? static_cast<uint32_t>(samples.size()) : static_cast<uint32_t>(dataLength);
            body += "data" + number(length, 4) + std::string(samples.begin(), samples.end());
        }
        const std::string out = riff + number(static_cast<uint32_t>(body.size()), 4) + body;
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
