// The image readers behind Texture: each reads one file format into a packed RGB or
// RGBA buffer, refusing a file that is shorter than its header promises.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace qen {

class File;

struct Image {
    int width = 0;
    int height = 0;
    int bpp = 0; // bits per pixel of the pixels: 24 (R,G,B) or 32 (R,G,B,A)
    std::unique_ptr<unsigned char[]> pixels;

    // A buffer of count bytes, left unfilled; false when it cannot be had.
    bool allocate(size_t count);
};

// Each returns 0 on success and -1 on failure, writing the reader's own messages.
// TGA: raw or run-length, 24 or 32 bits, rows in file order.
int readTGA(const char* path, Image& image);
// BMP: uncompressed 24 bits; bottom-up or top-down rows, padded to four bytes; bottom row first.
int readBMP(const char* path, Image& image);
// PNG: every colour type and depth, made 8-bit RGB or RGBA; bottom row first.
int readPNG(const char* path, Image& image);
// JPEG: baseline and progressive, colour or grey, made 8-bit RGB, turned as its EXIF orientation
// says; bottom row first.
int readJPEG(const char* path, Image& image);

// The format a file's last extension names: .tga, .bmp, .png, .jpg or .jpeg, in any case; none
// for a name we do not read.
struct ImageFormat {
    const char* name;
    int (*read)(const char* path, Image& image);
};
const ImageFormat* imageFormat(const std::string& path);

// The bytes of a file from its current position to its end.
size_t remainingBytes(File& file);

} // namespace qen
