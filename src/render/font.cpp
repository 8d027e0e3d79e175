/*
 * Turns the font object's name, size and bold attributes into display lists and draws UTF-8 text
 * with them. A change to any of the three reaches buildFont through the notifier keys. buildFont
 * opens a platform typeface and compiles characters 32 to 127, while glyphList adds lists for
 * other characters when they are first drawn. deleteLists is the one teardown, and releaseGL keeps
 * the typeface across it so that restoreGL can compile the lists again.
 */
#include "font.h"

#include <GL/gl.h>

#include <string>

#include "objectdb/definition.h"
#include "objectdb/tstring.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/platform/freetype_font.h"

using tulve::OID;

namespace qen {

Font::Font(const OID& object) : Resource(object) {
    const OID& id = getID();
    // Installing a definition evaluates it at once; m_ready keeps that from building three times.
    m_oid.Define(OID(NOTIFY_NAME), new tulve::Definition(id(ix::name)));
    m_oid.Define(OID(NOTIFY_SIZE), new tulve::Definition(id(ix::size)));
    m_oid.Define(OID(NOTIFY_BOLD), new tulve::Definition(id(ix::bold)));
    m_ready = true;
    if (id.Get(ix::name) != tulve::Null) buildFont();
}

Font::~Font() { deleteLists(); }

OID Font::location() { return ix::fonts; }

void Font::OnTrigger(const OID& object, const OID& key, const OID& oldValue, const OID& newValue) {
    if (key == OID(NOTIFY_NAME) || key == OID(NOTIFY_SIZE) || key == OID(NOTIFY_BOLD)) {
        changeFont(object, oldValue, newValue);
    }
}

// A font without a name builds nothing until it gets one.
void Font::changeFont(const OID&, const OID&, const OID&) {
    if (m_ready && getID().Get(ix::name) != tulve::Null) buildFont();
}

int Font::size() const { return static_cast<int>(getID().Get(ix::size)); }

namespace {

// The character that starts at text in UTF-8, text moved past it; 0 for a byte that starts no
// character, moved past that byte alone.
char32_t nextCharacter(const char*& text) {
    const auto lead = static_cast<unsigned char>(*text++);
    if (lead < 0x80) return lead;
    // Lead bytes 0xF0 to 0xF7 start four-byte characters, 0xE0 and up start three-byte ones, and
    // 0xC2 and up start two-byte ones. Bytes 0x80 to 0xC1 are continuation bytes or overlong
    // two-byte leads, so they get -1.
    const int more = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (more < 0 || lead >= 0xF8) return 0;
    // The lead keeps 5, 4 or 3 payload bits. For example, C3 A9 starts as 0x03 and then becomes
    // 0x03 << 6 | 0x29 = 0xE9.
    char32_t character = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        // A terminating NUL also fails this test, so decoding never reads past the string. Only
        // the lead has been consumed at this point, so the rejected byte is read again on the next
        // call.
        if ((next & 0xC0) != 0x80) return 0;
        character = character << 6 | (next & 0x3F);
    }
    text += more;
    return character;
}

} // namespace

void Font::buildFont() {
    if (!platform::glContextCurrent()) return;
    deleteLists();
    platform::FontSpec spec;
    spec.family = static_cast<const char*>(tulve::tstring(getID().Get(ix::name)));
    spec.bold = static_cast<bool>(getID().Get(ix::bold));
    spec.pixelSize = size();
    auto face = std::make_unique<platform::FontFace>();
    std::string error;
    if (!face->open(spec, error)) {
        // The old lists and typeface were already deleted, so after a failed open the font draws
        // nothing.
        cout << WARN << "Font " << getID() << ": " << error << "\n";
        return;
    }
    m_face = std::move(face);
    compileLists();
}

void Font::compileLists() {
    m_base = static_cast<int>(glGenLists(GLYPH_COUNT));
    for (int k = 0; k < GLYPH_COUNT; ++k) m_face->compileGlyph(FIRST_GLYPH + k, static_cast<unsigned>(m_base + k));
}

void Font::releaseGL() {
    // The typeface is moved out so that the reset in deleteLists leaves it open for restoreGL.
    std::unique_ptr<platform::FontFace> face = std::move(m_face);
    deleteLists();
    m_face = std::move(face);
}

void Font::restoreGL() {
    if (m_face && platform::glContextCurrent()) compileLists();
}

unsigned Font::glyphList(char32_t character) const {
    if (character >= FIRST_GLYPH && character < FIRST_GLYPH + GLYPH_COUNT) return m_base + character - FIRST_GLYPH;
    if (!m_face) return 0;
    const auto known = m_more.find(character);
    if (known != m_more.end()) return known->second;
    unsigned list = glGenLists(1);
    if (!m_face->compileGlyph(character, list)) {
        glDeleteLists(list, 1);
        list = 0;
    }
    // A failed compile is stored as 0 as well, so a character the typeface lacks is not tried
    // again on every draw.
    m_more.emplace(character, list);
    return list;
}

void Font::draw(const char* text) const {
    if (m_base == -1) return;
    char32_t previous = 0;
    while (*text) {
        const char32_t character = nextCharacter(text);
        const unsigned list = character ? glyphList(character) : 0;
        // A skipped character leaves previous unchanged, so kerning always pairs the characters
        // that are actually drawn.
        if (!list) continue;
        const float kerning = previous && m_face ? m_face->kerning(previous, character) : 0;
        if (kerning != 0) glBitmap(0, 0, 0, 0, kerning, 0, nullptr);
        glCallList(list);
        previous = character;
    }
}

void Font::destroyFont() { deleteLists(); }

void Font::deleteLists() {
    // Without a current context the lists cannot be deleted, but they are forgotten all the same.
    if (platform::glContextCurrent()) {
        if (m_base != -1) glDeleteLists(static_cast<GLuint>(m_base), GLYPH_COUNT);
        for (const auto& [character, list] : m_more) {
            if (list) glDeleteLists(list, 1);
        }
    }
    m_more.clear();
    m_face.reset();
    m_base = -1;
}

} // namespace qen
