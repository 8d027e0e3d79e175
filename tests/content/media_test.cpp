// The generator writes the same bytes every run, and its textures, sounds and music read
// back through the engine's readers and libvorbisfile.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "content_fixture.h"
#include "src/audio/sound.h"
#include "src/render/image.h"

namespace contenttest {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened comes back as an empty string,
// which the callers' emptiness and size checks then catch.
std::string bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every output path, relative to the content directory, that the repeat-run test compares byte for
// byte.
const char* const FILES[] = {
    "models/player.ms3d",     "models/gear8.ms3d",      "models/gear12.ms3d",   "models/gear20.ms3d",
    "models/goal12.ms3d",     "textures/player.tga",    "textures/gear.tga",    "textures/goal.tga",
    "textures/sky_left.tga",  "textures/sky_right.tga", "textures/sky_top.tga", "textures/sky_bottom.tga",
    "textures/sky_front.tga", "textures/sky_back.tga",  "sounds/jump.wav",      "sounds/land.wav",
    "sounds/death.wav",       "sounds/finish.wav",      "music/theme.ogg",
};

// The second run goes to a sibling directory "<dir>_again" and is cleared before and after, so
// output left from an earlier program cannot make the comparison pass.
TEST(Generator, SecondRunWritesTheSameBytes) {
    const fs::path again = contentDir().string() + "_again";
    fs::remove_all(again);
    ASSERT_EQ(generate(again), 0);
    for (const char* file : FILES) {
        const std::string first = bytes(contentDir() / file);
        EXPECT_FALSE(first.empty()) << file;
        // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch reports only the file name instead of
        // printing both files' bytes.
        EXPECT_TRUE(first == bytes(again / file)) << file;
    }
    fs::remove_all(again);
}

// A plain file sitting where the output directory should be must give exit status 1, while a
// missing argument must give the distinct status 2.
TEST(Generator, RefusesAnUnwritableOutput) {
    const fs::path blocker = contentDir().string() + "_file";
    std::ofstream(blocker) << "a file where the folders should go";
    EXPECT_EQ(generate(blocker), 1);
    EXPECT_EQ(testsupport::runProgram(CONTENTGEN_PATH, {}).status, 2);
    fs::remove(blocker);
}

// The expected size of each texture, keyed by its file stem under textures/.
struct Texture {
    const char* file;
    int width, height;
};

TEST(Textures, ReadThroughTheTgaReader) {
    const Texture textures[] = {{"player", 64, 64},    {"gear", 128, 128},      {"sky_left", 128, 128},
                                {"sky_right", 128, 128}, {"sky_top", 128, 128},  {"sky_bottom", 128, 128},
                                {"sky_front", 128, 128}, {"sky_back", 128, 128}};
    for (const Texture& t : textures) {
        qen::Image image;
        const std::string path = (contentDir() / "textures" / (std::string(t.file) + ".tga")).string();
        ASSERT_EQ(qen::readTGA(path.c_str(), image), 0) << t.file;
        EXPECT_EQ(image.width, t.width) << t.file;
        EXPECT_EQ(image.height, t.height) << t.file;
        EXPECT_EQ(image.bpp, 32) << t.file;
        // pixels[3] is the alpha byte of the first pixel, given the four-bytes-per-pixel layout
        // that pixel() also assumes.
        EXPECT_EQ(image.pixels[3], 255) << t.file << ": opaque";
    }
}

// Red, green, blue, alpha of the pixel in row y (bottom first), column x.
const unsigned char* pixel(const qen::Image& image, int x, int y) { return &image.pixels[4 * (y * image.width + x)]; }

// Pixel (64, 64) is the centre of the 128 by 128 top face; index 2 is blue and indices 0 and 1 are
// red and green.
TEST(Textures, SkyIsBlueAndDeepensUpwards) {
    qen::Image top, side;
    ASSERT_EQ(qen::readTGA((contentDir() / "textures/sky_top.tga").c_str(), top), 0);
    ASSERT_EQ(qen::readTGA((contentDir() / "textures/sky_front.tga").c_str(), side), 0);
    const unsigned char* zenith = pixel(top, 64, 64);
    EXPECT_GT(zenith[2], zenith[0]);
    EXPECT_GT(zenith[2], zenith[1]);
    // The side's upper rows come last and are nearer the zenith's deep blue than its middle.
    EXPECT_LT(pixel(side, 0, 127)[0], pixel(side, 0, 64)[0]);
    // Even at the horizon-side middle row, blue still outweighs red.
    EXPECT_GT(pixel(side, 0, 64)[2], pixel(side, 0, 64)[0]);
}

// The canonical header's numbers, read apart from the engine's loader.
struct WavHeader {
    int format, channels, rate, bits;
    size_t data;
};

// n assembles size bytes at offset at as a little-endian integer; a rate of 22050 is stored as the
// bytes 0x22 0x56 0x00 0x00 at offset 24. Offsets 20, 22, 24, 34 and 40 are the format, channels,
// rate, bits and data size of the 44-byte canonical header.
WavHeader header(const std::string& file) {
    const auto n = [&](size_t at, int size) {
        int v = 0;
        for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(file[at + i]);
        return v;
    };
    return {n(20, 2), n(22, 2), n(24, 4), n(34, 2), static_cast<size_t>(n(40, 4))};
}

// ContentTest's SetUp has made the content directory current, so these relative names reach both
// loadWAV and bytes.
TEST_F(ContentTest, SoundsLoadThroughTheSoundLoader) {
    for (const char* name : {"sounds/jump.wav", "sounds/land.wav", "sounds/death.wav", "sounds/finish.wav"}) {
        qen::Sound sound(tulve::OID::Create());
        EXPECT_TRUE(sound.loadWAV(name)) << name;
        const std::string file = bytes(name);
        ASSERT_GE(file.size(), 44u) << name;
        const WavHeader h = header(file);
        EXPECT_EQ(h.format, 1) << name;
        EXPECT_EQ(h.channels, 1) << name;
        EXPECT_EQ(h.rate, 22050) << name;
        EXPECT_EQ(h.bits, 16) << name;
        // The data chunk must fill everything after the 44-byte header, with no extra chunks.
        EXPECT_EQ(h.data, file.size() - 44) << name;
        // Short, and not silent.
        EXPECT_LT(h.data / 2, 22050u) << name;
        EXPECT_NE(file.find_first_not_of('\0', 44), std::string::npos) << name;
    }
}

TEST(Music, DecodesWithVorbisfile) {
    OggVorbis_File ogg;
    ASSERT_EQ(ov_fopen((contentDir() / "music/theme.ogg").c_str(), &ogg), 0);
    const vorbis_info* info = ov_info(&ogg, -1);
    EXPECT_EQ(info->channels, 1);
    EXPECT_EQ(info->rate, 22050);
    // Longer than a level takes, deaths and all, so it does not come round while one is played.
    const double seconds = ov_time_total(&ogg, -1);
    EXPECT_GT(seconds, 180);
    EXPECT_LT(seconds, 300);
    std::vector<int16_t> pcm;
    int section = 0;
    char buffer[4096];
    // The arguments ask for little-endian, 2-byte, signed samples; the loop stops at 0 (end of
    // stream) or a negative error code.
    for (long n; (n = ov_read(&ogg, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;) {
        for (long i = 0; i + 1 < n; i += 2) {
            // Low byte then signed high byte rebuild one little-endian sample.
            pcm.push_back(static_cast<int16_t>(static_cast<unsigned char>(buffer[i]) | buffer[i + 1] << 8));
        }
    }
    // The stream is mono, so the number of samples read must equal the total PCM frame count.
    EXPECT_EQ(static_cast<long>(pcm.size()), ov_pcm_total(&ogg, -1));
    int peak = 0;
    for (const int16_t v : pcm) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 3000);
    // No stretch of 16 s (a phrase) comes back later: compare each phrase with every other at
    // the same place in its bar.
    const size_t phrase = 16 * 22050;
    // Each phrase is 352800 samples. Only whole, phrase-aligned windows are compared, sampling
    // every 7th sample, so the mean absolute difference is taken over 50400 points.
    for (size_t a = 0; a + phrase <= pcm.size(); a += phrase) {
        for (size_t b = a + phrase; b + phrase <= pcm.size(); b += phrase) {
            double difference = 0;
            for (size_t i = 0; i < phrase; i += 7) difference += std::abs(pcm[a + i] - pcm[b + i]);
            EXPECT_GT(difference / (phrase / 7), 300) << "the phrases at " << a / 22050 << " s and " << b / 22050 << " s match";
        }
    }
    ov_clear(&ogg);
}

} // namespace
} // namespace contenttest
