#include "tstring.h"

#include <ostream>

namespace tulve {

namespace {

char sbuffer[tstring::MAX_CHARS + 2];


// Fills object from text; with escapes, "\n" gives a line feed and "\c" gives c,
// and a lone backslash at the very end stands for itself.
void fill(OID& object, const char* text, bool escapes) {
    int k = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        char c = *p;
        if (escapes && c == '\\' && p[1]) {
            ++p;
            c = (*p == 'n') ? '\n' : *p;
        }
        object.Set(OID(k++), OID::FromChar(c));
    }
    object.Set(Size, OID(k));
}

} // namespace

tstring::tstring(const char* text) {
    m_oid = OID::Create();
    fill(m_oid, text, true);
}

tstring tstring::verbatim(const char* text) {
    tstring s;
    s.m_oid = OID::Create();
    fill(s.m_oid, text, false);
    return s;
}

void tstring::replace(const char* text) { fill(m_oid, text, true); }

int tstring::size() const { return static_cast<int>(m_oid.Get(Size)); }

tstring::operator char*() const {
    int n = size();
    if (n > MAX_CHARS) n = MAX_CHARS;
    int i = 0;
    for (; i < n; ++i) sbuffer[i] = static_cast<char>(m_oid.Get(OID(i)));
    sbuffer[i] = 0;
    return sbuffer;
}

std::ostream& operator<<(std::ostream& out, const tstring& text) {
    const int n = text.size();
    for (int i = 0; i < n; ++i) out << static_cast<char>(text.oid().Get(OID(i)));
    return out;
}

} // namespace tulve
