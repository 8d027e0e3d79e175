#include "screenshot.h"

#include <GL/gl.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include "src/window/window.h"

namespace host {

namespace {

// Only plain locals here: libpng reports a failure by jumping back to the setjmp.
bool writeRows(png_structp png, png_infop info, FILE* file, int width, int height, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// RGB rows, bottom row first as GL gives them.
bool writePng(const std::string& path, int width, int height, std::vector<unsigned char>& pixels) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int i = 0; i < height; ++i) rows[static_cast<size_t>(i)] = &pixels[static_cast<size_t>(height - 1 - i) * width * 3];
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool written = info && writeRows(png, info, file, width, height, rows.data());
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

} // namespace

bool writeScreenshot(const std::string& path, std::string& error) {
    if (!qen::GameWindow::exists()) {
        error = "no window to take a screenshot of";
        return false;
    }
    int width = 0, height = 0;
    qen::GameWindow::drawableSize(width, height);
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    // The back buffer: the software renderer keeps the last frame there after the swap, and
    // cannot read its front buffer back from the window.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    if (writePng(path, width, height, pixels)) return true;
    error = "cannot write the screenshot " + path;
    return false;
}

} // namespace host
