// Truevision TGA: an 18-byte header, then the pixels raw or in run-length packets, each
// pixel B,G,R(,A).
#include <algorithm>
#include <cstring>
#include <memory>

#include "image.h"
#include "src/core/file.h"
#include "src/core/log.h"

namespace qen {

namespace {

// The first 12 header bytes of the one run-length kind we decode: true colour, no
// identification field, no colour map, origin 0,0.
const unsigned char RUN_LENGTH[12] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// A packet holds at most this many pixels.
const size_t PACKET_PIXELS = 128;
// The image descriptor's bit for rows stored top first.
const unsigned char TOP_FIRST = 0x20;

void storeSwapped(unsigned char* to, const unsigned char* from, int bytes) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
    if (bytes == 4) to[3] = from[3];
}

void swapRedBlue(unsigned char* pixels, size_t count, int bytes) {
    for (unsigned char* p = pixels; count--; p += bytes) {
        const unsigned char blue = p[0];
        p[0] = p[2];
        p[2] = blue;
    }
}

// Decodes packets from in until count pixels are stored. A packet reaching past the last
// pixel is cut there; input that ends first is refused.
bool decodeRunLength(const unsigned char* in, const unsigned char* end, unsigned char* out, size_t count, int bytes) {
    while (count > 0) {
        if (in == end) return false;
        const unsigned header = *in++;
        const bool run = header >= 128;
        const size_t n = std::min<size_t>(run ? header - 127 : header + 1, count);
        const size_t needed = run ? bytes : n * bytes;
        if (static_cast<size_t>(end - in) < needed) return false;
        for (size_t i = 0; i < n; ++i, out += bytes) storeSwapped(out, run ? in : in + i * bytes, bytes);
        in += needed;
        count -= n;
    }
    return true;
}

// The fewest bytes that can hold count pixels: every packet has a header byte and a pixel.
size_t leastRunLength(size_t count, int bytes) { return (count + PACKET_PIXELS - 1) / PACKET_PIXELS * (1 + bytes); }

bool readRunLength(File& file, Image& image, size_t count, int bytes) {
    const size_t available = remainingBytes(file);
    const auto packets = std::make_unique_for_overwrite<unsigned char[]>(available);
    if (file.read(packets.get(), static_cast<int>(available)) != static_cast<int>(available)) return false;
    return decodeRunLength(packets.get(), packets.get() + available, image.pixels.get(), count, bytes);
}

// Rows as GL takes them, bottom first.
void flipRows(Image& image, int bytes) {
    const size_t row = static_cast<size_t>(image.width) * bytes;
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(image.pixels.get() + top * row, image.pixels.get() + (top + 1) * row,
                         image.pixels.get() + bottom * row);
    }
}

bool readRaw(File& file, Image& image, size_t count, int bytes) {
    const size_t size = count * bytes;
    if (file.read(image.pixels.get(), static_cast<int>(size)) != static_cast<int>(size)) return false;
    swapRedBlue(image.pixels.get(), count, bytes);
    return true;
}

} // namespace

int readTGA(const char* path, Image& image) {
    File file(path, false);
    if (!file.open()) return -1;
    unsigned char signature[12], info[6];
    if (file.read(signature, 12) != 12 || file.read(info, 6) != 6) return -1;
    image.width = info[0] | info[1] << 8;
    image.height = info[2] | info[3] << 8;
    image.bpp = info[4];
    if (image.bpp != 24 && image.bpp != 32) {
        cout << WARN << "Invalid TGA file: " << path << "\n";
        return -1;
    }
    const int bytes = image.bpp / 8;
    const size_t count = static_cast<size_t>(image.width) * image.height;
    const bool runLength = std::memcmp(signature, RUN_LENGTH, sizeof RUN_LENGTH) == 0;
    // A file too short for its size is refused before anything is allocated for it.
    if (remainingBytes(file) < (runLength ? leastRunLength(count, bytes) : count * bytes)) return -1;
    if (!image.allocate(count * bytes + 4)) return -1;
    const bool read = runLength ? readRunLength(file, image, count, bytes) : readRaw(file, image, count, bytes);
    if (read) {
        if (info[5] & TOP_FIRST) flipRows(image, bytes);
        return 0;
    }
    image.pixels.reset();
    return -1;
}

} // namespace qen
