#include "freetype_font.h"

#include <GL/gl.h>
#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qen::platform {

namespace {

// A font whose size is not set yet still gets usable lists.
const int FALLBACK_PIXEL_SIZE = 12;

// Font matching's configuration, loaded once and released as the process ends, so that leak
// checks at exit see only what is really lost.
bool fontconfigReady() {
    static const bool ready = [] {
        if (!FcInit()) return false;
        std::atexit(FcFini);
        return true;
    }();
    return ready;
}

// The file and face index that the system's font matching picks for the spec.
bool matchFace(const FontSpec& spec, int pixelSize, std::string& file, int& index) {
    if (!fontconfigReady()) return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(spec.family.c_str()));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    FcPatternAddInteger(pattern, FC_WEIGHT, spec.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (found) file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    FcPatternDestroy(match);
    return found;
}

// glBitmap wants rows bottom to top; FreeType gives them top to bottom.
std::vector<GLubyte> bottomUpRows(const FT_Bitmap& bitmap) {
    const unsigned rowBytes = (bitmap.width + 7) / 8;
    std::vector<GLubyte> rows(rowBytes * bitmap.rows);
    for (unsigned r = 0; r < bitmap.rows; ++r) {
        const unsigned char* source = bitmap.buffer + static_cast<long>(r) * bitmap.pitch;
        std::copy(source, source + rowBytes, rows.begin() + (bitmap.rows - 1 - r) * rowBytes);
    }
    return rows;
}

} // namespace

struct FontFace::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

FontFace::FontFace() = default;

FontFace::~FontFace() = default;

bool FontFace::open(const FontSpec& spec, std::string& error) {
    m_face.reset();
    const int pixelSize = spec.pixelSize > 0 ? spec.pixelSize : FALLBACK_PIXEL_SIZE;
    std::string file;
    int index = 0;
    if (!matchFace(spec, pixelSize, file, index)) {
        error = "no typeface matches '" + spec.family + "'";
        return false;
    }
    auto made = std::make_unique<Face>();
    if (FT_Init_FreeType(&made->library) != 0) {
        error = "the font renderer could not start";
        return false;
    }
    if (FT_New_Face(made->library, file.c_str(), index, &made->face) != 0 ||
        FT_Set_Pixel_Sizes(made->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        error = "cannot load the typeface " + file;
        return false;
    }
    m_face = std::move(made);
    return true;
}

// The glyph's bitmap placed on the baseline at the raster position, then the pen moved on by
// the glyph's own advance, unrounded, so that letters sit as the typeface spaces them.
bool FontFace::compileGlyph(char32_t character, unsigned list) const {
    if (!m_face) return false;
    FT_Face face = m_face->face;
    const FT_UInt index = FT_Get_Char_Index(face, character);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
        return false;
    }
    const FT_GlyphSlot glyph = face->glyph;
    const std::vector<GLubyte> rows = bottomUpRows(glyph->bitmap);
    const auto height = static_cast<GLsizei>(glyph->bitmap.rows);
    // Bitmaps are packed rows of bits, most significant bit first, no padding.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glNewList(list, GL_COMPILE);
    glBitmap(static_cast<GLsizei>(glyph->bitmap.width), height, static_cast<GLfloat>(-glyph->bitmap_left),
             static_cast<GLfloat>(height - glyph->bitmap_top), static_cast<GLfloat>(glyph->linearHoriAdvance) / 65536.0f,
             0.0f, rows.empty() ? nullptr : rows.data());
    glEndList();
    glPopClientAttrib();
    return true;
}

float FontFace::kerning(char32_t left, char32_t right) const {
    if (!m_face || !FT_HAS_KERNING(m_face->face)) return 0;
    FT_Face face = m_face->face;
    FT_Vector delta{};
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_UNFITTED,
                       &delta) != 0) {
        return 0;
    }
    return static_cast<float>(delta.x) / 64.0f;
}

bool glContextCurrent() { return SDL_GL_GetCurrentContext() != nullptr; }

} // namespace qen::platform
