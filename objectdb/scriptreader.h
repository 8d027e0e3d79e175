// Script text read in parts, so that a large script is never held whole.
#pragma once

#include <cstdint>
#include <ios>
#include <streambuf>
#include <vector>

namespace tulve {

// Reads a script from a file or a stream, such as standard input, part by part: to its end
// or its first NUL byte (which ends a script with an error, so nothing after it is needed),
// and never more than `most` bytes. Takes what the source has ready, so that a pipe is not
// waited on for more than one byte.
class ScriptReader {
public:
    static constexpr int PART = 1 << 16;

    ScriptReader(std::streambuf& from, int64_t most);
    ScriptReader(const ScriptReader&) = delete;
    ScriptReader& operator=(const ScriptReader&) = delete;

    // Reads the next part; false, with an empty part, at the end, at a NUL byte or past the limit.
    bool next();
    // The part, ended by a NUL, which it holds nowhere else.
    const char* part() const { return m_part.data(); }
    int size() const { return m_size; }
    // Reads on to the end without keeping anything.
    void skipRest();

    bool endedAtNul() const { return m_nul; }
    bool overLimit() const { return m_over; }
    // Bytes read so far, up to the end: before the NUL when one ended the script.
    int64_t bytes() const { return m_bytes; }
    // The line ends among them. Only an error needs them: a source that can be read again (a
    // file) is, from its start; the line ends of one that cannot are counted as they come.
    int64_t lineEnds();

private:
    std::streambuf& m_from;
    const int64_t m_most;
    bool m_rereadable;
    std::vector<char> m_part;
    int m_size = 0;
    int64_t m_bytes = 0;
    int64_t m_lineEnds = 0;
    bool m_ended = false;
    bool m_nul = false;
    bool m_over = false;
};

} // namespace tulve
