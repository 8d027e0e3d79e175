// JPEG through libjpeg-turbo, as 8-bit RGB; grey is spread over the three channels. A file
// the library finds damaged, even one it could finish with made-up rows, is refused.
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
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

// Nothing here needs destroying when the library jumps back: the caller owns the
// decompressor and the buffers.
bool decode(jpeg_decompress_struct& info, Errors& errors, const std::vector<unsigned char>& bytes, Image& image) {
    if (setjmp(errors.back)) return false;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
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
    return true;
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
