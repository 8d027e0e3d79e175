#include "tstring.h"

#include <cstring>
#include <ostream>
#include <string>

#include "object.h"
#include "ttx.h"

namespace tulve {

namespace {

char sbuffer[tstring::MAX_CHARS + 2];

// The characters of text; with escapes, "\n" gives a line feed and "\c" gives c, and a
// lone backslash at the very end stands for itself.
std::string characters(const char* text, bool escapes) {
    if (!text) return {};
    std::string result;
    result.reserve(std::strlen(text));
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (escapes && c == '\\' && p[1]) {
            ++p;
            c = (*p == 'n') ? '\n' : *p;
        }
        result += c;
    }
    return result;
}

// Stores the characters in object one attribute at a time, as any writer would.
void fill(OID& object, const std::string& text) {
    for (size_t k = 0; k < text.size(); ++k) object.Set(OID(static_cast<int>(k)), OID::FromChar(text[k]));
    object.Set(Size, OID(static_cast<int>(text.size())));
}

// A fresh object holding text: in one block when the store is idle (nothing queued can
// touch an object nobody knows yet), otherwise filled attribute by attribute.
OID create(const char* text, bool escapes) {
    OID object = OID::Create();
    std::string chars = characters(text, escapes);
    if (object == Null || !ttx::Quiescent() || !Object::Find(object)->holdText(std::move(chars))) {
        fill(object, chars);
    }
    return object;
}

// The characters of object held in one block, read straight from the store when
// nothing waits to run before the read; null otherwise.
const std::string* heldText(const OID& object) {
    return ttx::Quiescent() ? Object::Find(object)->text() : nullptr;
}

} // namespace

tstring::tstring(const char* text) : m_oid(create(text, true)) {}

tstring tstring::verbatim(const char* text) { return tstring(create(text, false)); }

void tstring::replace(const char* text) { fill(m_oid, characters(text, true)); }

int tstring::size() const { return static_cast<int>(m_oid.Get(Size)); }

tstring::operator char*() const {
    int n = size();
    if (n > MAX_CHARS) n = MAX_CHARS;
    const std::string* held = heldText(m_oid);
    int i = 0;
    for (; i < n; ++i) sbuffer[i] = held ? (*held)[i] : static_cast<char>(m_oid.Get(OID(i)));
    sbuffer[i] = 0;
    return sbuffer;
}

std::string tstring::str() const {
    if (const std::string* held = heldText(m_oid)) return *held;
    std::string result;
    const int n = size();
    for (int i = 0; i < n; ++i) result += static_cast<char>(m_oid.Get(OID(i)));
    return result;
}

std::ostream& operator<<(std::ostream& out, const tstring& text) { return out << text.str(); }

} // namespace tulve
