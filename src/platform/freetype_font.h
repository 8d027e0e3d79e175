// Bitmap fonts from the system's typefaces, rendered into GL display lists.
#pragma once

#include <memory>
#include <string>

namespace qen::platform {

struct FontSpec {
    std::string family; // matched by the system: "courier" finds a monospaced face
    int pixelSize = 12; // the character height in pixels
    bool bold = false;
};

// A typeface matched and opened once, kept open so that any character it has can be compiled
// when first drawn.
class FontFace {
public:
    FontFace();
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // False, with the reason in error, when no typeface could be loaded.
    bool open(const FontSpec& spec, std::string& error);
    // Compiles the character (a Unicode code point) into the display list as one glBitmap call
    // that draws its glyph on the baseline at the raster position and moves the raster position
    // on by its advance. Needs a current GL context; false when the face has no glyph for it.
    bool compileGlyph(char32_t character, unsigned list) const;
    // The face's kerning between two characters drawn one after the other, in pixels: how much
    // further (or, negative, less far) the second goes than the first one's advance says.
    float kerning(char32_t left, char32_t right) const;

private:
    struct Face;
    std::unique_ptr<Face> m_face;
};

// Whether the calling thread has a current GL context to build lists in.
bool glContextCurrent();

} // namespace qen::platform
