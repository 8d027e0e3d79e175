// The message stream's echo: every character written reaches it, a line at a time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "src/core/log.h"

namespace {

TEST(MessageEcho, EchoesCharactersWrittenOneAtATimeAsWellAsStrings) {
    qen::MessageStream stream;
    std::ostringstream echoed;
    stream.buffer().echo(&echoed);
    // A character fits in the buffer without a call the echo sees; the next string write
    // (or the flush at the end of every frame) brings it along.
    stream << '\'' << ' ' << '\'' << " = " << 5 << '\n' << "next\n";
    EXPECT_EQ(echoed.str(), "' ' = 5\nnext\n");
    stream << "unfinished";
    EXPECT_EQ(echoed.str(), "' ' = 5\nnext\n") << "a line is echoed once it ends";
    stream << 'x';
    stream.buffer().flushEcho();
    EXPECT_EQ(echoed.str(), "' ' = 5\nnext\nunfinishedx");
}

TEST(MessageEcho, ReplacedTextIsNotEchoedAndWritingGoesOnAfterIt) {
    qen::MessageStream stream;
    std::ostringstream echoed;
    stream.buffer().echo(&echoed);
    stream << "first\n";
    stream.str("");
    stream << "x\n";
    EXPECT_EQ(echoed.str(), "first\nx\n");
    EXPECT_EQ(stream.str(), "x\n");
}

} // namespace

// The stream frees what was read: what it holds follows the unread text.
namespace {

// AddressSanitizer holds freed memory back in quarantine: there the resident size tells nothing
// of what the stream keeps, and only held() is checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool FREED_MEMORY_IS_REUSED = false;
#else
constexpr bool FREED_MEMORY_IS_REUSED = true;
#endif

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string numberedLine(std::size_t n, std::size_t length) {
    std::string line = std::to_string(n) + ' ';
    line.resize(length - 1, 'x');
    return line + '\n';
}

TEST(MessageStorage, WritingAndDrainingAHundredMegabytesHoldsLittle) {
    qen::MessageStream stream;
    const long before = residentKiB();
    const std::string line(199, 'w');
    std::string read;
    std::size_t lines = 0, most = 0;
    // A frame's worth of lines, then the console's drain, until 100 MB went through.
    for (std::size_t written = 0; written < (std::size_t(100) << 20); written += 2000 * 200) {
        for (int i = 0; i < 2000; ++i) stream << line << '\n';
        most = std::max(most, stream.buffer().held());
        while (std::getline(stream, read)) ++lines;
        stream.clear();
    }
    EXPECT_EQ(lines, (std::size_t(100) << 20) / (2000 * 200) * 2000 + 2000);
    EXPECT_LE(most, std::size_t(1) << 20) << "a frame's lines and no more";
    EXPECT_LE(stream.buffer().held(), qen::MessageBuffer::KEEP_STORAGE);
    if (FREED_MEMORY_IS_REUSED) EXPECT_LT(residentKiB() - before, 4 * 1024);
}

TEST(MessageStorage, PartReadsInterleavedWithWritesKeepEveryCharacterInOrder) {
    // Reads that stop mid-line and writes of every size, checked against a plain string. The
    // backlog stays under the cap on unread text.
    const struct {
        std::size_t write, read;
    } CASES[] = {{1, 1}, {7, 3}, {1000, 999}, {70000, 50000}, {70000, 69999}, {5, 200000}};
    for (const auto& c : CASES) {
        qen::MessageStream stream;
        std::string expected, got;
        std::size_t serial = 0;
        for (int round = 0; round < 40; ++round) {
            std::string text;
            while (text.size() < c.write) {
                text += std::to_string(serial) + (serial % 5 ? " " : "\n");
                ++serial;
            }
            text.resize(c.write);
            stream << text;
            expected += text;
            std::string part(c.read, '\0');
            stream.read(part.data(), static_cast<std::streamsize>(c.read));
            got.append(part.data(), static_cast<std::size_t>(stream.gcount()));
            stream.clear();
        }
        got += stream.str();
        // Compared by hand: a failure's diff of megabytes would take minutes.
        const auto [wrong, right] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
        EXPECT_TRUE(wrong == got.end() && right == expected.end())
            << "writes of " << c.write << ", reads of " << c.read << ": after " << (wrong - got.begin())
            << " characters, read \"" << std::string(wrong, std::min(wrong + 20, got.end())) << "\" of "
            << got.size() << " instead of \"" << std::string(right, std::min(right + 20, expected.end()))
            << "\" of " << expected.size();
    }
}

TEST(MessageStorage, AFloodNobodyReadsKeepsTheNewestLinesAndSaysWhatWasDropped) {
    qen::MessageStream stream;
    const long before = residentKiB();
    const std::size_t total = std::size_t(100) << 20, length = 100;
    for (std::size_t n = 0; n < total / length; ++n) stream << numberedLine(n, length);
    EXPECT_LE(stream.buffer().held(), 2 * qen::MessageBuffer::MAX_UNREAD);
    if (FREED_MEMORY_IS_REUSED) EXPECT_LT(residentKiB() - before, 8 * 1024);

    std::string first, line, last;
    std::getline(stream, first);
    std::size_t kept = 0;
    while (std::getline(stream, line)) {
        EXPECT_EQ(line + '\n', numberedLine(std::stoul(line), length));
        last = line;
        ++kept;
    }
    EXPECT_EQ(last + '\n', numberedLine(total / length - 1, length));
    const std::size_t dropped = total - kept * length;
    EXPECT_EQ(first, std::string(qen::WARN) + std::to_string(dropped) +
                         " characters of messages were dropped before they were read");
    EXPECT_GE(kept * length, qen::MessageBuffer::MAX_UNREAD / 2);
}

} // namespace
