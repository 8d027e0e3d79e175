/*
 * Decides whether a number that overflowed did so by being too close to zero.
 */
#include "textcursor.h"

#include <algorithm>

namespace qen {

bool TextCursor::tooSmall(const char* first, const char* last) {
    const char* exponent = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
    // So 1e-999 is too small, while 1e999 is too big.
    if (exponent != last) return exponent + 1 != last && exponent[1] == '-';
    const char* point = std::find(first, last, '.');
    return std::all_of(first, point, [](char c) { return c == '0' || c == '-'; });
}

} // namespace qen
