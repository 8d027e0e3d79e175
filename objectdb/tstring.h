// Texts stored as objects: characters under the keys 0..n-1, the length under Size. A new
// text is held in one block by its object until something other than a read touches it.
#pragma once

#include <iosfwd>
#include <string>

#include "oid.h"

namespace tulve {

class tstring {
public:
    // A converted text holds at most this many characters.
    static constexpr int MAX_CHARS = 498;

    tstring() = default;
    tstring(const OID& object) : m_oid(object) {}
    tstring(const char* text);

    // A new string holding text exactly as it stands, backslashes included.
    static tstring verbatim(const char* text);

    void replace(const char* text);
    const OID& oid() const { return m_oid; }
    int size() const;
    // The whole text, however long.
    std::string str() const;
    // The text in the one shared buffer; valid until the next conversion of any tstring.
    operator char*() const;
    operator const char*() const { return static_cast<char*>(*this); }

private:
    OID m_oid;
};

std::ostream& operator<<(std::ostream& out, const tstring& text);

} // namespace tulve
