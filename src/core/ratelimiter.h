// Keeps a message that repeats from one source (a connection, a device) to a line now and then.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "src/core/log.h"

namespace qen {

// The first message is written as it comes, and so are the next ones up to the burst within
// the interval that it opened; later repeats within that interval are only counted, and the
// first one after it is written with the count: "<prefix><text> (repeated N times)", N covering
// it and those held back. So a source that fails on every packet writes a burst of lines a
// second however fast the packets come.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimiter(std::ostream& out = cout, Clock::duration interval = std::chrono::seconds(1),
                         int burst = 1)
        : m_out(out), m_interval(interval), m_burst(burst) {}

    // Writes "<prefix><text>\n" unless the burst of the current interval has gone out.
    void write(const char* prefix, std::string_view text) { write(prefix, text, Clock::now()); }
    void write(const char* prefix, std::string_view text, Clock::time_point now);
    // Writes the count held back, if any, with the last text (when the source closes, say).
    void flush();
    // Repeats counted but not written yet.
    std::uint64_t held() const { return m_held; }
    // Starts afresh, forgetting what was held.
    void reset() {
        m_written = false;
        m_count = 0;
        m_held = 0;
    }

private:
    void writeLine(std::string_view text, std::uint64_t repeats);

    std::ostream& m_out;
    Clock::duration m_interval;
    int m_burst;
    Clock::time_point m_last{}; // the start of the current interval: its first written line
    bool m_written = false;
    int m_count = 0; // lines written in the current interval
    std::uint64_t m_held = 0;
    const char* m_prefix = "";
    std::string m_text; // the last text held back
};

} // namespace qen
