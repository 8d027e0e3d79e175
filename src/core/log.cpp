#include "log.h"

namespace qen {

MessageStream cout;
std::ofstream Log::s_logfile("log.txt", std::ios::out | std::ios::trunc);

MessageBuffer::int_type MessageBuffer::overflow(int_type c) {
    const int_type result = std::stringbuf::overflow(c);
    if (!m_writing && !traits_type::eq_int_type(c, traits_type::eof())) {
        const char ch = traits_type::to_char_type(c);
        echoText(&ch, 1);
    }
    return result;
}

std::streamsize MessageBuffer::xsputn(const char* text, std::streamsize count) {
    // The base may call overflow for part of the text; echo it once, here.
    m_writing = true;
    const std::streamsize written = std::stringbuf::xsputn(text, count);
    m_writing = false;
    echoText(text, written);
    return written;
}

void MessageBuffer::echoText(const char* text, std::streamsize count) {
    if (!m_echo) return;
    for (std::streamsize i = 0; i < count; ++i) {
        m_partial += text[i];
        if (text[i] == '\n') {
            *m_echo << m_partial << std::flush;
            m_partial.clear();
        }
    }
}

void MessageBuffer::flushEcho() {
    if (!m_echo || m_partial.empty()) return;
    *m_echo << m_partial << std::flush;
    m_partial.clear();
}

} // namespace qen
