#include "log.h"

namespace qen {

MessageStream cout;
std::ofstream Log::s_logfile("log.txt", std::ios::out | std::ios::trunc);

MessageBuffer::int_type MessageBuffer::overflow(int_type c) {
    const int_type result = std::stringbuf::overflow(c);
    catchUp();
    return result;
}

std::streamsize MessageBuffer::xsputn(const char* text, std::streamsize count) {
    const std::streamsize written = std::stringbuf::xsputn(text, count);
    catchUp();
    return written;
}

void MessageBuffer::str(const std::string& text) {
    std::stringbuf::str(text);
    m_echoed = pptr() - pbase();
}

void MessageBuffer::catchUp() {
    const std::ptrdiff_t end = pptr() - pbase();
    if (m_echo) {
        for (const char* c = pbase() + m_echoed; c < pptr(); ++c) {
            m_partial += *c;
            if (*c == '\n') {
                *m_echo << m_partial << std::flush;
                m_partial.clear();
            }
        }
    }
    m_echoed = end;
}

void MessageBuffer::flushEcho() {
    catchUp();
    if (!m_echo || m_partial.empty()) return;
    *m_echo << m_partial << std::flush;
    m_partial.clear();
}

} // namespace qen
