// A bitmap font: the typeface named by the font object's name, at size pixels, bold or not,
// rendered into display lists: 96 in a row for characters 32 to 127, and one for each other
// character the typeface has, made when it is first drawn. All are rebuilt whenever one of the
// three attributes changes.
#pragma once

#include <memory>
#include <unordered_map>

#include "objectdb/object.h"
#include "src/world/resource.h"

namespace qen {

namespace platform {
class FontFace;
}

class Font : public Resource, public tulve::Triggerable {
public:
    // Keys of the notifier that follow name, size and bold.
    static const int NOTIFY_NAME = 0, NOTIFY_SIZE = 1, NOTIFY_BOLD = 2;

    explicit Font(const tulve::OID& object);
    ~Font() override;

    static tulve::OID location();

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;
    void changeFont(const tulve::OID& object, const tulve::OID& oldValue, const tulve::OID& newValue);
    // Makes new lists from the current attributes; the old ones are deleted first. Without a
    // current GL context there is nothing to build in and the font keeps no lists.
    void buildFont();
    void destroyFont();
    // The lists go with the GL context; the typeface stays open and fills new ones in the next.
    void releaseGL() override;
    void restoreGL() override;
    // The first of the 96 lists: list getBase() + k draws character 32 + k; -1 while none exist.
    int getBase() const { return m_base; }
    // The size attribute as an integer: the character height in pixels.
    int size() const;
    // Draws UTF-8 text at the raster position, which moves on past it, spaced by the typeface's
    // advances and kerning. Characters the typeface lacks, and bytes that are no UTF-8, are skipped.
    void draw(const char* text) const;

    // The characters 32 to 127 in a row of lists from getBase().
    static const int FIRST_GLYPH = 32, GLYPH_COUNT = 96;

private:
    // The list that draws the character; 0 when the typeface has none.
    unsigned glyphList(char32_t character) const;
    void deleteLists();
    // The 96 lists of characters 32 to 127, from the open typeface.
    void compileLists();

    int m_base = -1;
    bool m_ready = false;
    std::unique_ptr<platform::FontFace> m_face;
    // Lists of the characters beyond the first 96, made as they are first drawn (0: none).
    mutable std::unordered_map<char32_t, unsigned> m_more;
};

} // namespace qen
