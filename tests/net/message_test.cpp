// Message items on their own: the wire layout, the size limit and reads bounded by what arrived.
#include <gtest/gtest.h>

#include "net_fixture.h"
#include "src/net/message.h"

namespace {

using nettest::Bytes;
using qen::Message;

Bytes bytesOf(const Message& message) { return Bytes(message.data(), message.data() + message.length()); }

TEST(Message, ItemsGoBackToBackAfterALittleEndianHeader) {
    Message message(0x0109);
    message << 7 << 1.5f << true << "x";
    message.seal();
    EXPECT_EQ(bytesOf(message), nettest::join({{0x09, 0x01, 15, 0}, {7, 0, 0, 0}, nettest::floatBytes(1.5f), {1},
                                               {'x', 0}}));
}

TEST(Message, AnItemThatWouldPassTheLimitIsLeftOut) {
    Message message(5);
    const std::string long_text(1000, 'a');
    message << long_text.c_str();
    EXPECT_FALSE(message.overflowed());
    EXPECT_EQ(message.length(), 1005);
    message << std::string(10, 'b').c_str();
    EXPECT_TRUE(message.overflowed());
    EXPECT_EQ(message.length(), 1005);
    message << 1 << 2; // 1013, then 1017 would not fit
    EXPECT_EQ(message.length(), 1013);
}

TEST(Message, ReadsStopAtTheReceivedLength) {
    // A float cut short, then nothing: both read as 0; a text without its 0 byte ends at the end.
    const Bytes cut = {6, 0, 6, 0, 0x40, 0x40};
    Message message;
    ASSERT_TRUE(message.assign(cut.data(), static_cast<int>(cut.size())));
    float first = 1, second = 1;
    message >> first >> second;
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(second, 0.0f);

    const Bytes open = {5, 0, 7, 0, 'a', 'b', 'c'};
    ASSERT_TRUE(message.assign(open.data(), static_cast<int>(open.size())));
    std::string text, after = "x";
    int number = 9;
    bool flag = true;
    message >> text >> after >> number >> flag;
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(after, "");
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(flag);
}

TEST(Message, RefusesBytesThatAreNotOneMessage) {
    const Bytes big(Message::MAX_LENGTH + 1, 0);
    Message message;
    EXPECT_FALSE(message.assign(big.data(), static_cast<int>(big.size())));
    EXPECT_FALSE(message.assign(big.data(), 3));
}

} // namespace
