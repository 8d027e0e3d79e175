/*
 * Reads a script through a stream buffer in parts of at most PART bytes, stopping at its end, at
 * the first NUL or at the byte limit. Line ends are counted part by part for a source that cannot
 * seek back, or recounted from the start by lineEnds for one that can.
 */
#include "scriptreader.h"

#include <algorithm>
#include <cstring>

namespace tulve {

namespace {

int64_t lineEndsIn(const char* text, int size) {
    int64_t count = 0;
    for (const char* end = text + size; (text = static_cast<const char*>(std::memchr(text, '\n', end - text))); ++text) ++count;
    return count;
}

} // namespace

ScriptReader::ScriptReader(std::streambuf& from, int64_t most)
    : m_from(from), m_most(most), m_rereadable(from.pubseekoff(0, std::ios_base::cur, std::ios_base::in) == 0), m_part(PART + 1, 0) {}

bool ScriptReader::next() {
    m_size = 0;
    m_part[0] = 0;
    if (m_ended || m_from.sgetc() == std::char_traits<char>::eof()) {
        m_ended = true;
        return false;
    }
    // At least one byte, so a pipe with nothing ready is waited on for one byte only.
    const std::streamsize ready = std::clamp<std::streamsize>(m_from.in_avail(), 1, PART);
    const auto got = static_cast<int>(m_from.sgetn(m_part.data(), ready));
    const char* nul = static_cast<const char*>(std::memchr(m_part.data(), 0, static_cast<size_t>(got)));
    const int keep = nul ? static_cast<int>(nul - m_part.data()) : got;
    // A NUL counts as a byte: with most 10 and 8 read, 2 more bytes pass, but 2 bytes and a NUL do
    // not.
    if (m_bytes + keep + (nul ? 1 : 0) > m_most) {
        m_ended = m_over = true;
        return false;
    }
    m_ended = m_nul = nul != nullptr;
    m_size = keep;
    m_part[static_cast<size_t>(keep)] = 0;
    m_bytes += keep;
    if (!m_rereadable) m_lineEnds += lineEndsIn(m_part.data(), keep);
    return keep > 0;
}

int64_t ScriptReader::lineEnds() {
    if (!m_rereadable || m_from.pubseekpos(0, std::ios_base::in) != 0) return m_lineEnds;
    int64_t count = 0;
    for (int64_t left = m_bytes; left > 0;) {
        const auto got = static_cast<int>(m_from.sgetn(m_part.data(), std::min<int64_t>(left, PART)));
        if (got <= 0) break;
        count += lineEndsIn(m_part.data(), got);
        left -= got;
    }
    // After a recount the reader is ended, and later calls return the stored count.
    m_size = 0;
    m_part[0] = 0;
    m_ended = true;
    m_rereadable = false; // counted now
    return m_lineEnds = count;
}

void ScriptReader::skipRest() {
    while (next()) {
    }
}

} // namespace tulve
