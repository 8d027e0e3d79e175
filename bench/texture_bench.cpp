// Decoding a 1024 x 1024 TGA (raw and run-length), BMP and PNG with our readers, beside
// ImageMagick's convert turning the same file into raw RGBA in the same run. The files are
// made once, in a temporary directory: TGA and BMP by this program, PNG by convert.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/render/image.h"

namespace {

// Builds one 1024 x 1024 RGBA picture, encodes it as raw TGA, run-length TGA and BMP, and has
// convert produce the PNG, all once and lazily through files(). Each Decode benchmark times one of
// the qen readers on a file. Each Convert benchmark times a whole convert process on the same
// file, using manual time. Both kinds report throughput as the size of the decoded RGBA picture.
const int SIZE = 1024;
using Bytes = std::vector<unsigned char>;

// A picture with gradients, stripes of equal pixels (for the run-length coder) and alpha.
Bytes picture() {
    // 1024 * 1024 * 4 = 4 194 304 bytes; the cast to size_t comes before the multiplication.
    Bytes rgba(static_cast<size_t>(SIZE) * SIZE * 4);
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) {
            unsigned char* p = &rgba[(static_cast<size_t>(y) * SIZE + x) * 4];
            const int stripe = x / 8;
            // Top half: red follows x, wrapping every 256 pixels. Bottom half: channels 0, 1 and 3
            // are constant across each 8-pixel stripe.
            p[0] = static_cast<unsigned char>(y < SIZE / 2 ? x : stripe * 37);
            p[1] = static_cast<unsigned char>(y + stripe);
            p[2] = static_cast<unsigned char>((x * y) >> 7);
            // stripe & 63 keeps alpha between 255 and 192.
            p[3] = static_cast<unsigned char>(255 - (stripe & 63));
        }
    return rgba;
}

// Low byte first; le32 below builds on it.
void le16(Bytes& out, int v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void le32(Bytes& out, int v) {
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

// The 18-byte TGA header: the image type at offset 2, width and height at 12 and 14, bits per
// pixel at 16. Type 2 is uncompressed truecolour and 10 is run-length.
Bytes tgaHeader(int type, int bits) {
    Bytes out = {0, 0, static_cast<unsigned char>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    le16(out, SIZE);
    le16(out, SIZE);
    out.push_back(static_cast<unsigned char>(bits));
    out.push_back(0); // image descriptor
    return out;
}

// TGA and BMP store blue before red.
void putBGRA(Bytes& out, const unsigned char* p) { out.insert(out.end(), {p[2], p[1], p[0], p[3]}); }

Bytes rawTga(const Bytes& rgba) {
    Bytes out = tgaHeader(2, 32);
    for (size_t i = 0; i < rgba.size(); i += 4) putBGRA(out, &rgba[i]);
    return out;
}

// Runs of equal pixels as run packets, everything else as raw packets.
Bytes runLengthTga(const Bytes& rgba) {
    Bytes out = tgaHeader(10, 32);
    const size_t count = rgba.size() / 4;
    const auto same = [&](size_t a, size_t b) { return std::equal(&rgba[a * 4], &rgba[a * 4 + 4], &rgba[b * 4]); };
    for (size_t i = 0; i < count;) {
        size_t n = 1;
        while (i + n < count && n < 128 && same(i, i + n)) ++n;
        if (n > 1) {
            // A run packet sets the high bit over count - 1, so n = 2..128 gives 129..255.
            out.push_back(static_cast<unsigned char>(127 + n));
            putBGRA(out, &rgba[i * 4]);
        } else {
            while (i + n < count && n < 128 && !same(i + n - 1, i + n)) ++n;
            out.push_back(static_cast<unsigned char>(n - 1));
            for (size_t k = 0; k < n; ++k) putBGRA(out, &rgba[(i + k) * 4]);
        }
        i += n;
    }
    return out;
}

// A 14-byte file header plus a 40-byte info header puts the pixels at offset 54. Rows of 1024 * 3
// bytes are already a multiple of 4, so no padding is written.
Bytes bmp(const Bytes& rgba) {
    Bytes out = {'B', 'M'};
    const int pixels = SIZE * SIZE * 3;
    le32(out, 54 + pixels);
    le32(out, 0);
    le32(out, 54);
    le32(out, 40);
    le32(out, SIZE);
    le32(out, SIZE);
    le16(out, 1);
    le16(out, 24);
    // No compression, then the image size, the resolution in pixels per metre, and zero palette
    // counts.
    for (int v : {0, pixels, 2835, 2835, 0, 0}) le32(out, v);
    for (size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), {rgba[i + 2], rgba[i + 1], rgba[i]});
    return out;
}

void save(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The files, made on first use and removed at exit.
struct Files {
    // The process id keeps simultaneous runs from sharing a folder.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("texture_bench_" + std::to_string(::getpid()));
    std::string tga, rle, bmp, png;
    bool ok = false;

    Files() {
        std::filesystem::create_directories(dir);
        const Bytes rgba = picture();
        tga = (dir / "raw.tga").string();
        rle = (dir / "rle.tga").string();
        bmp = (dir / "picture.bmp").string();
        png = (dir / "picture.png").string();
        save(tga, rawTga(rgba));
        save(rle, runLengthTga(rgba));
        // this-> and :: tell the member string apart from the encoding function.
        save(this->bmp, ::bmp(rgba));
        const std::string source = (dir / "source.rgba").string();
        save(source, rgba);
        // Raw rgba input has no header, so convert is given the size and depth.
        const std::string command = "convert -size 1024x1024 -depth 8 rgba:" + source + " " + png;
        ok = std::system(command.c_str()) == 0;
    }
    ~Files() { std::filesystem::remove_all(dir); }
};

// A function-local static is made on the first call and destroyed at exit, which removes the
// folder.
const Files& files() {
    static const Files made;
    return made;
}

using Reader = int (*)(const char*, qen::Image&);

void decode(benchmark::State& state, const std::string& path, Reader reader) {
    // Set from convert's result alone, yet checked by every benchmark, the TGA and BMP ones
    // included.
    if (!files().ok) state.SkipWithError("convert could not make the PNG file");
    for (auto _ : state) {
        qen::Image image;
        if (reader(path.c_str(), image) != 0) state.SkipWithError("the reader refused the file");
        benchmark::DoNotOptimize(image.pixels.get());
    }
    // Throughput counts the 4 MiB of decoded RGBA, whatever the size of the file.
    state.SetBytesProcessed(state.iterations() * SIZE * SIZE * 4);
}

// ImageMagick decoding the same file to raw RGBA, timed around the whole command.
void convertToRGBA(benchmark::State& state, const std::string& path) {
    if (!files().ok) state.SkipWithError("convert could not make the PNG file");
    // rgba:- sends the decoded pixels to standard output, which is discarded.
    const std::string command = "convert " + path + " rgba:- > /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
        // Only this time counts, because the Convert benchmarks are registered with UseManualTime.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * SIZE * SIZE * 4);
}

void DecodeRawTGA(benchmark::State& state) { decode(state, files().tga, qen::readTGA); }
void DecodeRunLengthTGA(benchmark::State& state) { decode(state, files().rle, qen::readTGA); }
void DecodeBMP(benchmark::State& state) { decode(state, files().bmp, qen::readBMP); }
void DecodePNG(benchmark::State& state) { decode(state, files().png, qen::readPNG); }
void ConvertRawTGA(benchmark::State& state) { convertToRGBA(state, files().tga); }
void ConvertRunLengthTGA(benchmark::State& state) { convertToRGBA(state, files().rle); }
void ConvertBMP(benchmark::State& state) { convertToRGBA(state, files().bmp); }
void ConvertPNG(benchmark::State& state) { convertToRGBA(state, files().png); }

} // namespace

// Each reader is registered next to convert on the same file.
BENCHMARK(DecodeRawTGA)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertRawTGA)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeRunLengthTGA)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertRunLengthTGA)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeBMP)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertBMP)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DecodePNG)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertPNG)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
