// Bitmap fonts from the system's typefaces, rendered into GL display lists.
#pragma once

#include <string>

namespace qen::platform {

struct FontSpec {
    std::string family; // matched by the system: "courier" finds a monospaced face
    int pixelSize = 12; // the character height in pixels
    bool bold = false;
};

// The first character that gets a list, and how many do.
inline constexpr int FIRST_GLYPH = 32;
inline constexpr int GLYPH_COUNT = 96;

// Compiles character FIRST_GLYPH + k into display list base + k as one glBitmap call that
// draws the glyph and moves the raster position on by its advance. Needs a current GL
// context; false with the reason in error when no typeface could be loaded.
bool buildGlyphLists(const FontSpec& spec, unsigned base, std::string& error);

// Whether the calling thread has a current GL context to build lists in.
bool glContextCurrent();

} // namespace qen::platform
