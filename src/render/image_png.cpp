// PNG through libpng. Every colour type and depth is turned into 8-bit RGB, or RGBA when
// the image has alpha or a transparency chunk; grey is spread over the three channels.
#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "image.h"
#include "src/core/file.h"
#include "src/core/log.h"

namespace qen {

// libpng's read callback: the I/O pointer is our open File.
void png_QEN_read_data(png_struct* png, unsigned char* buffer, size_t length) {
    if (!png) return;
    File* file = static_cast<File*>(png_get_io_ptr(png));
    if (length > INT_MAX || file->read(buffer, static_cast<int>(length)) != static_cast<int>(length))
        png_error(png, "Read Error");
}

namespace {

const int SIGNATURE_BYTES = 8;
const int CHUNK_HEADER_BYTES = 8, CHUNK_CRC_BYTES = 4;

// Whether every chunk up to the end chunk lies within the file. libpng allocates and clears
// a buffer of a chunk's stated length before reading it, so a few bytes that claim a chunk
// of a gigabyte would cost seconds before the short read is noticed. A file cut inside a
// chunk header is left to libpng's own short read. Leaves the file just after the signature.
bool chunksFit(File& file) {
    const int64_t size = file.length();
    int64_t at = SIGNATURE_BYTES;
    unsigned char header[CHUNK_HEADER_BYTES];
    while (at + CHUNK_HEADER_BYTES <= size) {
        file.seek(at, true, false);
        if (file.read(header, CHUNK_HEADER_BYTES) != CHUNK_HEADER_BYTES) return false;
        const png_uint_32 length = png_get_uint_32(header);
        at += CHUNK_HEADER_BYTES + static_cast<int64_t>(length) + CHUNK_CRC_BYTES;
        if (at > size) return false;
        if (std::memcmp(header + 4, "IEND", 4) == 0) break;
    }
    file.seek(SIGNATURE_BYTES, true, false);
    return true;
}

// The transformations that leave 8-bit RGB or RGBA, whatever the file holds.
void askForRGB(png_struct* png, png_info* info) {
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) {
        png_set_strip_16(png);
    } else if (depth < 8) {
        png_set_packing(png);
    }
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// Decodes the image after its signature. A libpng error, reported by libpng itself,
// jumps back into this frame, so nothing here may need destroying; rows belongs to the caller.
bool decode(png_struct* png, png_info* info, Image& image, std::unique_ptr<png_byte*[]>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    if (!chunksFit(*static_cast<File*>(png_get_io_ptr(png)))) png_error(png, "Read Error");
    png_set_sig_bytes(png, SIGNATURE_BYTES);
    png_read_info(png, info);
    askForRGB(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int bytes = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
    const size_t stride = static_cast<size_t>(width) * bytes;
    if (png_get_rowbytes(png, info) != stride) png_error(png, "Unexpected pixel layout");
    rows.reset(new (std::nothrow) png_byte*[height]);
    if (!rows || !image.allocate(stride * height)) png_error(png, "Out of memory");
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.bpp = bytes * 8;
    // The first row of the file is the top of the picture; the buffer starts at the bottom.
    for (png_uint_32 i = 0; i < height; ++i) rows[i] = image.pixels.get() + (height - 1 - i) * stride;
    png_read_image(png, rows.get());
    png_read_end(png, nullptr);
    return true;
}

} // namespace

int readPNG(const char* path, Image& image) {
    File file(path, false);
    if (!file.open()) {
        cout << ERR << "Couldn't open " << path << "\n";
        return -1;
    }
    unsigned char signature[SIGNATURE_BYTES];
    if (file.read(signature, SIGNATURE_BYTES) != SIGNATURE_BYTES || png_sig_cmp(signature, 0, SIGNATURE_BYTES) != 0) {
        cout << ERR << "Invalid PNG image\n";
        return -1;
    }
    png_struct* png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return -1;
    png_info* info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return -1;
    }
    png_set_read_fn(png, &file, png_QEN_read_data);
    std::unique_ptr<png_byte*[]> rows;
    const bool decoded = decode(png, info, image, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (decoded) return 0;
    image.pixels.reset();
    return -1;
}

} // namespace qen
