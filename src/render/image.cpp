/*
 * Holds the helpers shared by the image readers. Pixel allocation reports failure instead of
 * throwing, the reader is chosen by file extension, and the bytes left in an open file are
 * counted.
 */
#include "image.h"

#include <new>

#include "src/core/file.h"

namespace qen {

bool Image::allocate(size_t count) {
    pixels.reset(new (std::nothrow) unsigned char[count]);
    return pixels != nullptr;
}

const ImageFormat* imageFormat(const std::string& path) {
    static const struct {
        const char* extension;
        ImageFormat format;
    } FORMATS[] = {
        {".tga", {"TGA", &readTGA}},   {".bmp", {"BMP", &readBMP}},   {".png", {"PNG", &readPNG}},
        {".jpg", {"JPEG", &readJPEG}}, {".jpeg", {"JPEG", &readJPEG}},
    };
    const std::string extension = lastExtension(path);
    for (const auto& f : FORMATS) {
        if (extension == f.extension) return &f.format;
    }
    return nullptr;
}

size_t remainingBytes(File& file) {
    const int64_t here = file.position(true);
    const int64_t length = file.length();
    // A failed position, or one past the end, counts as nothing left, so no reader sizes a buffer
    // from it.
    return here < 0 || length < here ? 0 : static_cast<size_t>(length - here);
}

} // namespace qen
