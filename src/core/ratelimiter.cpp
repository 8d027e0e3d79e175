/*
 * Carries out RateLimiter's policy: write opens a new interval once the last has run out, then
 * writes the line or only counts it, flush writes what was counted, and writeLine formats every
 * line.
 */
#include "ratelimiter.h"

namespace qen {

void RateLimiter::write(const char* prefix, std::string_view text, Clock::time_point now) {
    if (!m_written || now - m_last >= m_interval) {
        m_written = true;
        m_last = now;
        m_count = 0;
    }
    m_prefix = prefix;
    if (m_count >= m_burst) {
        ++m_held;
        m_text.assign(text); // reuses the storage: a flood allocates nothing
        return;
    }
    ++m_count;
    // A held-back count includes this line: burst 1, with two lines held before it, writes
    // "(repeated 3 times)".
    writeLine(text, m_held ? m_held + 1 : 0);
    m_held = 0;
}

void RateLimiter::flush() {
    if (!m_held) return;
    writeLine(m_text, m_held);
    m_held = 0;
}

void RateLimiter::writeLine(std::string_view text, std::uint64_t repeats) {
    m_out << m_prefix << text;
    if (repeats) m_out << " (repeated " << repeats << " times)";
    m_out << '\n';
}

} // namespace qen
