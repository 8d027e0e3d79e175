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

Font::~Font() {
    if (m_base != -1) destroyFont();
}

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

void Font::buildFont() {
    if (!platform::glContextCurrent()) return;
    if (m_base != -1) destroyFont();
    m_base = static_cast<int>(glGenLists(platform::GLYPH_COUNT));
    platform::FontSpec spec;
    spec.family = static_cast<const char*>(tulve::tstring(getID().Get(ix::name)));
    spec.bold = static_cast<bool>(getID().Get(ix::bold));
    spec.pixelSize = size();
    std::string error;
    if (!platform::buildGlyphLists(spec, static_cast<unsigned>(m_base), error)) {
        cout << WARN << "Font " << getID() << ": " << error << "\n";
    }
}

void Font::draw(const char* text) const {
    std::string drawable;
    for (const char* c = text; *c; ++c) {
        const int code = static_cast<unsigned char>(*c);
        if (code >= platform::FIRST_GLYPH && code < platform::FIRST_GLYPH + platform::GLYPH_COUNT) drawable += *c;
    }
    glPushAttrib(GL_LIST_BIT);
    glListBase(static_cast<GLuint>(m_base - platform::FIRST_GLYPH));
    glCallLists(static_cast<GLsizei>(drawable.size()), GL_UNSIGNED_BYTE, drawable.data());
    glPopAttrib();
}

void Font::destroyFont() {
    if (platform::glContextCurrent()) glDeleteLists(static_cast<GLuint>(m_base), platform::GLYPH_COUNT);
    m_base = -1;
}

} // namespace qen
