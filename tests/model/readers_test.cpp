// The binary reader and the text cursor every loader reads through: a read past the end
// fails the reader and gives zeros from then on, text fields stay terminated, and numbers
// beyond their type's range are held at what the type can say.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "src/model/binaryreader.h"
#include "src/model/textcursor.h"

using qen::BinaryReader;
using qen::TextCursor;

namespace {

// Little-endian fields in order: 0x1234 (2 bytes), 0x12345678 (4), the IEEE single 1.0 as 00 00 80
// 3F (4), then 'a' and 'b'. That is 12 bytes in all.
const std::vector<unsigned char> BYTES = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 'a', 'b'};

TEST(BinaryReaderTest, ReadsLittleEndianFieldsInOrder) {
    BinaryReader in(BYTES);
    EXPECT_EQ(in.u16(), 0x1234);
    EXPECT_EQ(in.u32(), 0x12345678u);
    EXPECT_EQ(in.f32(), 1.0f);
    EXPECT_EQ(in.s8(), 'a');
    EXPECT_FALSE(in.failed());
    // 2 + 4 + 4 + 1 = 11 bytes read leaves the reader at index 11, before 'b'.
    EXPECT_EQ(in.at(), BYTES.size() - 1);
}

TEST(BinaryReaderTest, AReadPastTheEndFailsAndEveryLaterReadGivesZeros) {
    BinaryReader in(BYTES);
    // Skipping 11 of the 12 bytes leaves one byte for a two-byte read.
    in.skip(BYTES.size() - 1);
    EXPECT_EQ(in.u16(), 0) << "one byte left is not enough for two";
    EXPECT_TRUE(in.failed());
    in.seek(0);
    EXPECT_EQ(in.u16(), 0) << "a failed reader stays failed, wherever it is moved";
    // Once the reader has failed, even a request for zero bytes is refused.
    EXPECT_FALSE(in.holds(0));
    char text[5] = "xxxx";
    in.text(text, 4);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(in.terminated(10), "");
}

TEST(BinaryReaderTest, FloatsAreReadAsARunAndARunTheRestCannotHoldGivesZeros) {
    // The bytes are 1.0f, then −2.0f (00 00 00 C0), then 3.0f (00 00 40 40), then three bytes of a
    // fourth float.
    const std::vector<unsigned char> bytes = {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0x40, 0x40, 0, 0, 0x80};
    BinaryReader in(bytes);
    float run[2] = {9, 9};
    in.floats(run, 2);
    EXPECT_EQ(run[0], 1.0f);
    EXPECT_EQ(run[1], -2.0f);
    // Two floats take 8 bytes, so 7 of the 15 remain.
    EXPECT_EQ(in.at(), 8u);
    float cut[2] = {9, 9};
    in.floats(cut, 2);
    EXPECT_TRUE(in.failed()) << "seven bytes are left for eight";
    // The first slot could have held 3.0f, but the whole run needs 8 bytes, so both slots are
    // zeroed.
    EXPECT_EQ(cut[0], 0.0f) << "a run the rest cannot hold is not read in part";
    EXPECT_EQ(cut[1], 0.0f);
}

// count(size, n) reads a little-endian u16 count, here 3, and checks n · size against the bytes
// after it, here 5. With size 1 it needs 3, which fits. With size 2 it needs 6, which does not.
TEST(BinaryReaderTest, ACountTheRestCannotHoldFailsBeforeAnythingIsAllocated) {
    const std::vector<unsigned char> bytes = {3, 0, 1, 2, 3, 4, 5};
    uint16_t n;
    BinaryReader fits(bytes);
    EXPECT_TRUE(fits.count(1, n));
    EXPECT_EQ(n, 3);
    BinaryReader lies(bytes);
    EXPECT_FALSE(lies.count(2, n)) << "3 records of 2 bytes need 6, 5 are left";
    EXPECT_EQ(n, 3) << "the count is given for the message";
    EXPECT_TRUE(lies.failed());
}

TEST(BinaryReaderTest, TextFieldsAreTerminatedAndNamesStopAtTheirNulOrTheEnd) {
    // The string is built with an explicit length of 9, so the NUL and "rest" are kept.
    const std::string raw("name\0rest", 9);
    const std::vector<unsigned char> bytes(raw.begin(), raw.end());
    BinaryReader field(bytes);
    char text[10];
    field.text(text, 9);
    EXPECT_STREQ(text, "name") << "a field ends at its first NUL";

    BinaryReader names(bytes);
    // terminated(limit) keeps at most limit − 1 characters, but it reads on through the NUL at
    // index 4, so the reader stands at 5.
    EXPECT_EQ(names.terminated(3), "na") << "only limit - 1 characters are kept";
    EXPECT_EQ(names.at(), 5u) << "the whole name and its NUL are passed";
    EXPECT_EQ(names.terminated(10), "rest") << "a name cut by the end is kept";
    EXPECT_FALSE(names.failed());
    // At the end with nothing left, the next name is empty.
    EXPECT_EQ(names.terminated(10), "");

    // A reader over no bytes fails on its first read.
    BinaryReader empty(nullptr, 0);
    EXPECT_EQ(empty.terminated(10), "");
    EXPECT_EQ(empty.u8(), 0);
    EXPECT_TRUE(empty.failed());
}

struct NumberCase {
    const char* text;
    double value;
    // taken is how many characters the number uses. left() should then be the text's length minus
    // taken.
    size_t taken;
};

// Each text reads as its value of type T and leaves what follows the number.
template <typename T>
void expectNumbers(std::initializer_list<NumberCase> cases) {
    for (const NumberCase& c : cases) {
        TextCursor in(c.text);
        // Starting at 7 shows whether the read stored a value at all.
        T value = 7;
        ASSERT_TRUE(in.number(value)) << c.text;
        EXPECT_EQ(value, static_cast<T>(c.value)) << c.text;
        EXPECT_EQ(in.left(), std::string(c.text).size() - c.taken) << c.text;
    }
}

TEST(TextCursorTest, NumbersBeyondTheirRangeAreHeldAtWhatTheTypeCanSay) {
    const double INF = std::numeric_limits<double>::infinity();
    const std::string sixtyNines(60, '9');
    // "1.5;" stops at the semicolon. "1e400" overflows a float to ±infinity, and "1e-400"
    // underflows to 0. "0.5e" takes only 3, since an exponent without digits is not read. Sixty
    // nines also saturate to infinity.
    expectNumbers<float>({
        {"1.5;", 1.5, 3},       {"+2e3 ", 2000, 4},      {"1e400", INF, 5},  {"-1e400", -INF, 6},
        {"1e-400", 0, 6},       {"-1e-400", 0, 7},       {"0.5e", 0.5, 3},   {"-.25", -0.25, 4},
        {sixtyNines.c_str(), INF, 60},
    });
    // Ints that are too large or too small are held at the type's maximum or minimum, and every
    // digit is still taken.
    expectNumbers<int>({
        {"42,", 42, 2},
        {"99999999999", std::numeric_limits<int>::max(), 11},
        {"-99999999999", std::numeric_limits<int>::min(), 12},
    });
}

TEST(TextCursorTest, NoNumberTakesNothingButASign) {
    // A leading blank is not skipped, so " 1" fails like "x1". A lone sign fails too, and each
    // failure leaves i at 7.
    for (const char* text : {"", "x1", " 1", "-", "+"}) {
        TextCursor in(text);
        int i = 7;
        EXPECT_FALSE(in.number(i)) << '"' << text << '"';
        EXPECT_EQ(i, 7) << text;
    }
    TextCursor sign("+x");
    int i;
    EXPECT_FALSE(sign.number(i));
    // A sign with no digits after it is still used up, so the next character is 'x'.
    EXPECT_EQ(sign.peek(), 'x');
}

TEST(TextCursorTest, LinesAreCountedAndTheEndIsNeverPassed) {
    TextCursor in("  a b \t\r\nsecond\nlast");
    in.skipBlanks();
    // restOfLine drops the blanks at each end. The CR of "\r\n" ends the line without being kept.
    EXPECT_EQ(in.restOfLine(), "a b") << "blanks at either end are dropped, the CR ends the line";
    EXPECT_TRUE(in.atLineEnd());
    in.nextLine();
    // The count starts at 1, and each line feed passed adds one.
    EXPECT_EQ(in.line(), 2);
    in.nextLine();
    EXPECT_EQ(in.line(), 3);
    EXPECT_EQ(in.restOfLine(), "last");
    in.nextLine();
    EXPECT_TRUE(in.end());
    // The last nextLine reaches the end without a line feed, so the count stays at 3.
    EXPECT_EQ(in.line(), 3) << "no line feed was passed";
    // At the end, take and peek give 0 instead of reading further.
    EXPECT_EQ(in.take(), 0);
    EXPECT_EQ(in.peek(), 0);
    EXPECT_EQ(in.left(), 0u);
}

} // namespace
