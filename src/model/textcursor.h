// A reading position in text held elsewhere, which never passes the text's end: there peek
// gives 0 and take does nothing. Lines are counted as their line feeds are passed.
#pragma once

#include <charconv>
#include <cstddef>
#include <limits>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace qen {

class TextCursor {
public:
    explicit TextCursor(std::string_view text) : m_text(text) {}

    static bool blank(char c) { return c == ' ' || c == '\t'; }
    static bool space(char c) { return blank(c) || c == '\n' || c == '\r'; }

    bool end() const { return m_at >= m_text.size(); }
    size_t left() const { return m_text.size() - m_at; }
    int line() const { return m_line; }
    char peek() const { return end() ? 0 : m_text[m_at]; }
    char take() {
        if (end()) return 0;
        const char c = m_text[m_at++];
        if (c == '\n') ++m_line;
        return c;
    }
    bool atLineEnd() const { return end() || m_text[m_at] == '\n' || m_text[m_at] == '\r'; }
    bool atNumber() const {
        const char c = peek();
        return (c >= '0' && c <= '9') || c == '-' || c == '+';
    }
    // Spaces and tabs.
    void skipBlanks() {
        while (blank(peek())) ++m_at;
    }
    // Blanks and line ends.
    void skipSpace() {
        while (space(peek())) take();
    }
    // Past the next line feed, or to the end.
    void nextLine() {
        const size_t feed = m_text.find('\n', m_at);
        m_at = feed == std::string_view::npos ? m_text.size() : feed + 1;
        if (feed != std::string_view::npos) ++m_line;
    }
    // The rest of the line without the blanks at either end; the line end is not taken.
    std::string_view restOfLine() {
        skipBlanks();
        const size_t from = m_at;
        while (!atLineEnd()) ++m_at;
        size_t to = m_at;
        while (to > from && blank(m_text[to - 1])) --to;
        return m_text.substr(from, to - from);
    }

    // A number written here, after an optional '+'; false when none is (the '+' is taken).
    // Integers beyond the type's range are held at its limits; floating-point values at
    // infinity, or at zero when too small to hold.
    template <typename T>
    bool number(T& value) {
        if (peek() == '+') ++m_at;
        const char* first = m_text.data() + m_at;
        const char* last = m_text.data() + m_text.size();
        const auto [stop, error] = std::from_chars(first, last, value);
        if (stop == first) return false;
        if (error == std::errc::result_out_of_range) value = limit<T>(first, stop);
        m_at += static_cast<size_t>(stop - first);
        return true;
    }

private:
    template <typename T>
    static T limit(const char* first, const char* last) {
        const bool negative = *first == '-';
        if constexpr (std::is_integral_v<T>) {
            return negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
        } else {
            const T huge = tooSmall(first, last) ? 0 : std::numeric_limits<T>::infinity();
            return negative ? -huge : huge;
        }
    }
    // Whether a number out of range is so by being too close to zero: a negative exponent,
    // or no exponent and no digit but 0 before the point.
    static bool tooSmall(const char* first, const char* last);

    std::string_view m_text;
    size_t m_at = 0;
    int m_line = 1;
};

} // namespace qen
