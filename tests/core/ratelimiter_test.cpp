// Repeated messages from one source: a line, then a count at most once an interval.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "src/core/ratelimiter.h"

namespace {

using qen::RateLimiter;
using std::chrono::milliseconds;

// The default interval is one second, and the message that breaks through counts itself. In the
// fifth case, 900 is held; at 1000, 1000 ms have passed since the line at 0, so the count is 2
// (900 and 1000). Then 1800 and 1999 are held, and at 2000, 1000 ms after the line at 1000, the
// count is 3.
TEST(RateLimiter, WritesALineThenCountsRepeatsAtMostOnceAnInterval) {
    const struct {
        const char* name;
        std::vector<int> at; // milliseconds of each message
        bool flush;
        const char* expected;
    } CASES[] = {
        {"one message", {0}, false, "@war junk\n"},
        {"sparse messages each get a line", {0, 1000, 2500}, false, "@war junk\n@war junk\n@war junk\n"},
        {"repeats within the second are held", {0, 10, 20, 999}, false, "@war junk\n"},
        {"the next after a second carries the count", {0, 10, 20, 1000},
         false, "@war junk\n@war junk (repeated 3 times)\n"},
        {"the interval runs from the last line written", {0, 900, 1000, 1800, 1999, 2000},
         false, "@war junk\n@war junk (repeated 2 times)\n@war junk (repeated 3 times)\n"},
        {"flush writes what was held", {0, 1, 2}, true, "@war junk\n@war junk (repeated 2 times)\n"},
        {"flush with nothing held writes nothing", {0, 1000}, true, "@war junk\n@war junk\n"},
    };
    for (const auto& c : CASES) {
        std::ostringstream out;
        RateLimiter limiter(out);
        // A fixed time point at the clock's epoch, so each message's time is given exactly instead
        // of being read from the clock.
        const RateLimiter::Clock::time_point start{};
        for (int ms : c.at) limiter.write(qen::WARN, "junk", start + milliseconds(ms));
        if (c.flush) limiter.flush();
        EXPECT_EQ(out.str(), c.expected) << c.name;
        if (c.flush) {
            EXPECT_EQ(limiter.held(), 0u) << c.name;
        }
    }
}

TEST(RateLimiter, ABurstGoesOutBeforeRepeatsAreHeld) {
    std::ostringstream out;
    // The third argument lets three messages out at once. 3 and 4 are held, 1000 carries a count
    // of 3, and 1001 goes out as a plain line even though only 1 ms has passed.
    RateLimiter limiter(out, std::chrono::seconds(1), 3);
    const RateLimiter::Clock::time_point start{};
    for (int ms : {0, 1, 2, 3, 4, 1000, 1001}) limiter.write(qen::WARN, "junk", start + milliseconds(ms));
    EXPECT_EQ(out.str(), "@war junk\n@war junk\n@war junk\n@war junk (repeated 3 times)\n@war junk\n");
}

TEST(RateLimiter, ACountedLineShowsTheLatestTextAndPrefix) {
    std::ostringstream out;
    RateLimiter limiter(out, milliseconds(100));
    const RateLimiter::Clock::time_point start{};
    limiter.write(qen::WARN, "bad byte 1", start);
    limiter.write(qen::WARN, "bad byte 2", start + milliseconds(50));
    limiter.write(qen::ERR, "bad byte 3", start + milliseconds(60));
    EXPECT_EQ(limiter.held(), 2u);
    limiter.flush();
    // The counted line uses the latest message's text and its ERR prefix, not those of the first
    // message held.
    EXPECT_EQ(out.str(), "@war bad byte 1\n@err Error: bad byte 3 (repeated 2 times)\n");
}

TEST(RateLimiter, AFloodOnTheRealClockWritesAFewLines) {
    std::ostringstream out;
    RateLimiter limiter(out);
    // With no time given, the real clock is used: expect one plain line, about one counted line
    // per elapsed second, and the line the flush writes.
    for (int i = 0; i < 1000000; ++i) limiter.write(qen::WARN, "junk from 127.0.0.1:4000");
    limiter.flush();
    std::size_t lines = 0;
    for (char c : out.str()) lines += c == '\n';
    EXPECT_GE(lines, 2u);
    EXPECT_LE(lines, 10u) << out.str(); // a million calls take well under 8 s
}

TEST(RateLimiter, WritesToTheMessageStreamByDefault) {
    qen::cout.str("");
    // A limiter built with no stream writes to qen::cout, which is emptied before and after so the
    // exact comparison sees only this line.
    RateLimiter limiter;
    limiter.write(qen::DBG, "once");
    EXPECT_EQ(qen::cout.str(), "@dbg once\n");
    qen::cout.str("");
}

} // namespace
