// JPEG through libjpeg-turbo, as 8-bit RGB; grey is spread over the three channels; a picture
// whose EXIF block says it is turned or mirrored is made so, as cameras mean it to be shown. A file
// the library finds damaged, even one it could finish with made-up rows, is refused.
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "image.h"
#include "src/core/file.h"
#include "src/core/log.h"

namespace qen {

namespace {

// Larger pictures than this are refused before anything is decoded.
const JDIMENSION MAX_SIDE = 16384;

// The library reports through these: its errors, and its warnings about damaged data, jump
// back to decode with the message kept.
struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void fail(j_common_ptr info) {
    Errors* errors = reinterpret_cast<Errors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->back, 1);
}

void warn(j_common_ptr info, int level) {
    if (level < 0) fail(info);
}

const unsigned EXIF_ORIENTATION = 0x0112;

unsigned exifNumber(const unsigned char* p, int size, bool motorola) {
    unsigned v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<unsigned>(p[motorola ? i : size - 1 - i]) << (8 * (size - 1 - i));
    return v;
}

// The orientation an EXIF block (APP1) gives the picture: 1 as stored, 2 to 8 turned or mirrored;
// 1 when it gives none or cannot be read.
int exifOrientation(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        const unsigned char* d = m->data;
        const size_t n = m->data_length;
        if (m->marker != JPEG_APP0 + 1 || n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) continue;
        const unsigned char* tiff = d + 6;
        const size_t size = n - 6;
        const bool motorola = tiff[0] == 'M';
        const size_t ifd = exifNumber(tiff + 4, 4, motorola);
        if (ifd + 2 > size) return 1;
        const unsigned entries = exifNumber(tiff + ifd, 2, motorola);
        for (unsigned e = 0; e < entries && ifd + 2 + 12 * (e + 1) <= size; ++e) {
            const unsigned char* entry = tiff + ifd + 2 + 12 * e;
            if (exifNumber(entry, 2, motorola) != EXIF_ORIENTATION) continue;
            const int value = static_cast<int>(exifNumber(entry + 8, 2, motorola));
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// Turns or mirrors the picture as its orientation says it is shown. Rows are counted from the
// top here; the buffer keeps the bottom row first.
bool orient(Image& image, int orientation) {
    if (orientation <= 1) return true;
    const int w = image.width, h = image.height;
    const bool across = orientation >= 5; // the sides swap
    const int outW = across ? h : w, outH = across ? w : h;
    Image out;
    if (!out.allocate(static_cast<size_t>(w) * h * 3)) return false;
    for (int y = 0; y < outH; ++y) {
        for (int x = 0; x < outW; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y, sy = x; break;
            case 6: sx = y, sy = h - 1 - x; break;
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;
            default: sx = w - 1 - y, sy = x; break; // 8
            }
            const unsigned char* from = image.pixels.get() + (static_cast<size_t>(h - 1 - sy) * w + sx) * 3;
            std::memcpy(out.pixels.get() + (static_cast<size_t>(outH - 1 - y) * outW + x) * 3, from, 3);
        }
    }
    image.pixels = std::move(out.pixels);
    image.width = outW;
    image.height = outH;
    return true;
}

// Nothing here needs destroying when the library jumps back: the caller owns the
// decompressor and the buffers.
bool decode(jpeg_decompress_struct& info, Errors& errors, const std::vector<unsigned char>& bytes, Image& image) {
    if (setjmp(errors.back)) return false;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    // The saved markers go with the rest of the picture's memory when decoding finishes.
    const int orientation = exifOrientation(info);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        std::snprintf(errors.message, sizeof errors.message, "CMYK pictures are not read");
        return false;
    }
    if (info.image_width > MAX_SIDE || info.image_height > MAX_SIDE) {
        std::snprintf(errors.message, sizeof errors.message, "%ux%u is larger than %u on a side", info.image_width,
                      info.image_height, MAX_SIDE);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const size_t stride = static_cast<size_t>(info.output_width) * 3;
    if (info.output_components != 3 || !image.allocate(stride * info.output_height)) {
        std::snprintf(errors.message, sizeof errors.message, "no room for the pixels");
        return false;
    }
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.bpp = 24;
    // The first row of the file is the top of the picture; the buffer starts at the bottom.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.pixels.get() + (info.output_height - 1 - info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    if (orient(image, orientation)) return true;
    std::snprintf(errors.message, sizeof errors.message, "no room for the pixels");
    return false;
}

} // namespace

int readJPEG(const char* path, Image& image) {
    File file(path, false);
    if (!file.open()) return -1;
    std::vector<unsigned char> bytes(remainingBytes(file));
    if (bytes.empty() || file.read(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size())) {
        cout << WARN << "Invalid JPEG file: " << path << "\n";
        return -1;
    }
    jpeg_decompress_struct info;
    Errors errors;
    errors.message[0] = 0;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = fail;
    errors.manager.emit_message = warn;
    jpeg_create_decompress(&info);
    const bool read = decode(info, errors, bytes, image);
    jpeg_destroy_decompress(&info);
    if (read) return 0;
    image.pixels.reset();
    cout << WARN << "Invalid JPEG file: " << path << " (" << errors.message << ")\n";
    return -1;
}

} // namespace qen
