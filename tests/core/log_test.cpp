// The message stream's echo: every character written reaches it, a line at a time.
#include <gtest/gtest.h>

#include <sstream>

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
