// A PNG file read back as 8-bit RGB rows, top row first, for tests that look at screenshots.
#pragma once

#include <png.h>

#include <array>
#include <string>
#include <vector>

namespace testsupport {

struct Picture {
    bool read = false;
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;

    // The pixel at (x, y) from the top left.
    std::array<unsigned char, 3> at(unsigned x, unsigned y) const {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

inline Picture readPng(const std::string& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    picture.read = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
    picture.width = image.width;
    picture.height = image.height;
    png_image_free(&image);
    return picture;
}

} // namespace testsupport
