// Windows BMP, uncompressed 24 bits: a 14-byte file header, an information header, then
// rows of B,G,R pixels, each row padded to a multiple of four bytes. Rows run bottom-up,
// or top-down when the height is negative.
#include <cstdint>
#include <memory>

#include "image.h"
#include "src/core/file.h"
#include "src/core/log.h"

namespace qen {

namespace {

const int HEADER_BYTES = 54; // file header and the classic information header

int32_t le32(const unsigned char* p) { return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
int le16(const unsigned char* p) { return p[0] | p[1] << 8; }

// Copies rows of the file into the image, bottom row first, swapping B and R.
void unpackRows(const unsigned char* rows, size_t stride, bool topDown, Image& image) {
    const size_t width = image.width, height = image.height;
    for (size_t row = 0; row < height; ++row) {
        const unsigned char* from = rows + row * stride;
        unsigned char* to = image.pixels.get() + (topDown ? height - 1 - row : row) * width * 3;
        for (size_t x = 0; x < width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
}

int cannotRead(const char* path) {
    cout << WARN << "Cannot read image data for texture " << path << "\n";
    return -1;
}

} // namespace

int readBMP(const char* path, Image& image) {
    File file(path, false);
    if (!file.open()) return -1;
    unsigned char header[HEADER_BYTES];
    if (file.read(header, HEADER_BYTES) != HEADER_BYTES) return cannotRead(path);
    if (le16(header + 26) != 1) return -1;
    if (le16(header + 28) != 24) {
        cout << WARN << "Bitmap does not have 24bit colour ('" << path << "')\n";
        return -1;
    }
    const int32_t width = le32(header + 18), height = le32(header + 22);
    const int32_t offset = le32(header + 10), compression = le32(header + 30);
    if (compression != 0 || width <= 0 || offset < HEADER_BYTES) return cannotRead(path);
    const size_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    // The last row may come without its padding.
    const size_t size = rows == 0 ? 0 : (rows - 1) * stride + static_cast<size_t>(width) * 3;
    file.seek(offset, true, false);
    if (remainingBytes(file) < size) return cannotRead(path);
    const auto block = std::make_unique_for_overwrite<unsigned char[]>(size);
    if (file.read(block.get(), static_cast<int>(size)) != static_cast<int>(size)) return cannotRead(path);
    if (!image.allocate(static_cast<size_t>(width) * 3 * rows)) return cannotRead(path);
    image.width = width;
    image.height = static_cast<int>(rows);
    image.bpp = 24;
    unpackRows(block.get(), stride, height < 0, image);
    return 0;
}

} // namespace qen
