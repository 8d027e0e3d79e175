// Identifiers: kinds, conversions, comparison, text forms, allocation and the name index.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <string>

#include "store_helpers.h"
#include "support/database_fixture.h"

using namespace tulve;
using testsupport::CapturedOutput;
using testsupport::text;
using testsupport::words;

namespace {

using Words = std::array<uint32_t, 4>;

// Copies the float's bit pattern into a 32-bit word with memcpy, so the expected word of a float
// identifier can be written down without type-punning; for example, 1.5f gives the same word that
// OID(1.5f) holds in d.
uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Tests that use names, objects or scripts take the full database from DatabaseTest, while the
// value tests below use plain TEST and run without it.
class IdentifierTest : public testsupport::DatabaseTest {};

// Constructors --------------------------------------------------------------

TEST(IdentifierValues, ConstructorsEncodeTheKinds) {
    // Splits the double 0.5 into its two 32-bit halves in memory order; the double case expects
    // the low-addressed half in word c, the other in d, and b set to 1.
    const double half = 0.5;
    uint32_t halfWords[2];
    std::memcpy(halfWords, &half, sizeof half);
    // A stack address gives real pointer bits, and the pointer case expects their high 32 bits in
    // c, the low 32 in d, and b set to 2; on a 32-bit build the high part is zero.
    int local = 0;
    const auto pointerBits = reinterpret_cast<uintptr_t>(&local);

    // Each row pairs a constructed identifier with the words a, b, c and d it must hold; +inf of
    // either width becomes the built-in Infinity, while -inf stays an ordinary float.
    const struct {
        const char* label;
        OID id;
        Words expected;
    } cases[] = {
        {"default", OID(), {0, 0, 0, 0}},
        {"four words", OID(1, 2, 3, 4), {1, 2, 3, 4}},
        {"int", OID(12), {0, 0, 1, 12}},
        {"negative int", OID(-1), {0, 0, 1, 0xffffffffu}},
        {"float", OID(1.5f), {0, 0, 2, floatBits(1.5f)}},
        {"float +inf is Infinity", OID(std::numeric_limits<float>::infinity()), {0, 0, 0, 6}},
        {"float -inf stays float",
         OID(-std::numeric_limits<float>::infinity()),
         {0, 0, 2, floatBits(-std::numeric_limits<float>::infinity())}},
        {"double, low-addressed half in c", OID(half), {0, 1, halfWords[0], halfWords[1]}},
        {"double +inf is Infinity", OID(std::numeric_limits<double>::infinity()), {0, 0, 0, 6}},
        {"true", OID(true), {0, 0, 0, 4}},
        {"false", OID(false), {0, 0, 0, 5}},
        {"pointer",
         OID(static_cast<void*>(&local)),
         {0, 2, static_cast<uint32_t>(static_cast<uint64_t>(pointerBits) >> 32), static_cast<uint32_t>(pointerBits)}},
        {"character sign-extended", OID::FromChar(static_cast<char>(0xe9)), {0, 0, 3, 0xffffffe9u}},
    };
    // Each mismatch prints the row's label along with both word arrays.
    for (const auto& c : cases) EXPECT_EQ(words(c.id), c.expected) << c.label;

    // NaN gets no special case and keeps the float kind; a pointer stored and read back gives the
    // same address.
    EXPECT_TRUE(OID(std::nanf("")).isFloat());
    EXPECT_EQ(OID(static_cast<void*>(&local)).toPointer(), &local);
}

TEST(IdentifierValues, KindTestsLookAtTheWordsOnly) {
    // Only words a, b and c decide the kind: with a and b both 0, c picks int, char, name or
    // device; b 1 means double and b 2 pointer whatever c holds; a nonzero a makes an allocated
    // object.
    EXPECT_TRUE(OID(0, 0, 1, 7).isInt());
    EXPECT_FALSE(OID(0, 1, 1, 7).isInt()); // b = 1 makes it a double
    EXPECT_TRUE(OID(0, 1, 1, 7).isDouble());
    EXPECT_TRUE(OID(0, 0, 3, 7).isChar());
    EXPECT_TRUE(OID(0, 0, 4, 7).isName());
    EXPECT_TRUE(OID(0, 0, 5, 7).isDevice());
    EXPECT_TRUE(OID(0, 2, 9, 7).isPointer());
    EXPECT_FALSE(OID(1, 0, 1, 7).isInt());
    EXPECT_TRUE(OID(1, 0, 1, 7).isAllocated());
    // Local is not an allocated identifier, even though attributes are read through it elsewhere.
    EXPECT_FALSE(Local.isAllocated());
}

// Conversions ---------------------------------------------------------------

TEST(IdentifierValues, ConversionsToNumbers) {
    // Each row gives an identifier with its int, float and double conversions; kinds without a
    // number give 0, except that True gives 1 and Infinity gives +inf only through toFloat.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* label;
        OID id;
        int asInt;
        float asFloat;
        double asDouble;
    } cases[] = {
        {"int", OID(-5), -5, -5.0f, -5.0},
        {"float truncates toward zero", OID(2.9f), 2, 2.9f, static_cast<double>(2.9f)},
        {"negative float truncates toward zero", OID(-2.9f), -2, -2.9f, static_cast<double>(-2.9f)},
        {"double truncates toward zero", OID(-7.75), -7, -7.75f, -7.75},
        {"character is signed", OID::FromChar(static_cast<char>(0xe9)), -23, -23.0f, -23.0},
        {"True: 1 as float, 0 as double", True, 0, 1.0f, 0.0},
        {"Infinity", Infinity, 0, inf, static_cast<double>(inf)},
        {"Null", Null, 0, 0.0f, 0.0},
        {"object", OID(1, 0, 0, 5), 0, 0.0f, 0.0},
        {"name", OID(0, 0, 4, 30), 0, 0.0f, 0.0},
    };
    // All three conversions are checked for each row, so one bad row can fail up to three times
    // under the same label.
    for (const auto& c : cases) {
        EXPECT_EQ(c.id.toInt(), c.asInt) << c.label;
        EXPECT_EQ(c.id.toFloat(), c.asFloat) << c.label;
        EXPECT_EQ(c.id.toDouble(), c.asDouble) << c.label;
    }
}

// An int keeps only its low byte (0x141 → 0x41, 'A'), floats and doubles are truncated first
// (65601 = 0x10041 → 'A'), and kinds with no numeric value give '@'.
TEST(IdentifierValues, ConversionsToCharacter) {
    const struct {
        const char* label;
        OID id;
        char expected;
    } cases[] = {
        {"low byte of an int", OID(0x141), 'A'},
        {"truncated float", OID(65.9f), 'A'},
        {"truncated double, low byte", OID(65601.0), 'A'},
        {"character", OID::FromChar('x'), 'x'},
        {"True", True, '@'},
        {"Null", Null, '@'},
        {"object", OID(1, 0, 0, 5), '@'},
    };
    for (const auto& c : cases) EXPECT_EQ(c.id.toChar(), c.expected) << c.label;
}

// toBool is true only for True, the int 1 and the float 1.0; every other value, including -1, 0.5,
// the double 1.0 and Infinity, is false.
TEST(IdentifierValues, ConversionToBool) {
    const struct {
        const char* label;
        OID id;
        bool expected;
    } cases[] = {
        {"True", True, true},
        {"False", False, false},
        {"Null", Null, false},
        {"float 1.0", OID(1.0f), true},
        {"float 0.5", OID(0.5f), false},
        {"int 1", OID(1), true},
        {"int 0", OID(0), false},
        {"int -1", OID(-1), false},
        {"double 1.0", OID(1.0), false},
        {"character", OID::FromChar('a'), false},
        {"object", OID(1, 0, 0, 3), false},
        {"Infinity", Infinity, false},
    };
    // The label names the row, since several rows share the same expected value.
    for (const auto& c : cases) EXPECT_EQ(c.id.toBool(), c.expected) << c.label;
}

// The stored null pointer comes back as nullptr just like the non-pointer kinds, so a nullptr
// result alone does not tell the two apart.
TEST(IdentifierValues, OnlyThePointerKindConvertsToAPointer) {
    int local = 0;
    EXPECT_EQ(OID(static_cast<void*>(&local)).toPointer(), &local);
    EXPECT_EQ(OID(static_cast<void*>(nullptr)).toPointer(), nullptr);
    // Ints, floats, doubles, characters, Null and objects all convert to nullptr; the message
    // prints word c to show which kind failed.
    for (const OID& id : {OID(5), OID(5.0f), OID(5.0), OID::FromChar('p'), Null, OID(1, 0, 0, 1)}) {
        EXPECT_EQ(id.toPointer(), nullptr) << words(id)[2];
    }
}

// Out-of-range values saturate: converting must never be undefined behaviour.
TEST(IdentifierValues, ConversionsOfHugeOrNaNValuesDoNotTrap) {
    // Out-of-range doubles and floats clamp to INT_MAX or INT_MIN, and NaN gives 0 both as an int
    // and as a char.
    EXPECT_EQ(OID(1e30).toInt(), INT_MAX);
    EXPECT_EQ(OID(-1e30f).toInt(), INT_MIN);
    EXPECT_EQ(OID(std::nan("")).toInt(), 0);
    EXPECT_EQ(OID(std::nanf("")).toChar(), 0);
}

// Comparison ----------------------------------------------------------------

TEST(IdentifierValues, EqualityIgnoresWordB) {
    // Equality leaves word b out: OID(0,5,0,0) equals Null, and identifiers that differ only in b
    // are equal, while a difference in a, c or d makes them unequal.
    EXPECT_TRUE(OID(0, 5, 0, 0) == Null);
    EXPECT_FALSE(OID(0, 5, 0, 0) != Null);
    EXPECT_EQ(OID(1, 2, 3, 4), OID(1, 9, 3, 4));
    EXPECT_NE(OID(2, 2, 3, 4), OID(1, 2, 3, 4));
    EXPECT_NE(OID(1, 2, 4, 4), OID(1, 2, 3, 4));
    EXPECT_NE(OID(1, 2, 3, 5), OID(1, 2, 3, 4));
}

// Unlike equality, ordering does use b, so Null sorts below OID(0,5,0,0); words are compared
// unsigned from a down to d, so 0x7fffffff sorts below INT_MIN, whose d is 0x80000000.
TEST(IdentifierValues, OrderingUsesAllFourWordsUnsigned) {
    const struct {
        OID lower, higher;
    } cases[] = {
        {Null, OID(0, 5, 0, 0)},
        {OID(0, 0, 0, 0xffffffffu), OID(0, 0, 1, 0)},
        {OID(0, 0xffffffffu, 0xffffffffu, 0xffffffffu), OID(1, 0, 0, 0)},
        {OID(0x7fffffff), OID(INT_MIN)}, // words compare unsigned
        {OID(0, 0, 1, 5), OID(0, 0, 2, 0)},
    };
    // Each pair is checked both ways for both < and <=, so the order must be strict in one
    // direction and absent in the other.
    for (const auto& c : cases) {
        EXPECT_TRUE(c.lower < c.higher) << testsupport::text(c.lower);
        EXPECT_TRUE(c.lower <= c.higher);
        EXPECT_FALSE(c.higher < c.lower);
        EXPECT_FALSE(c.higher <= c.lower);
    }
    // <= holds between equal values and < does not.
    EXPECT_TRUE(OID(3) <= OID(3));
    EXPECT_FALSE(OID(3) < OID(3));
}

// Text to identifier --------------------------------------------------------

TEST_F(IdentifierTest, TextFormsOfNumbersAndCharacters) {
    // Integers accept hex 0x and octal leading 0, stop at the first non-digit ("12abc" → 12, "-" →
    // 0) and clamp to 0x7fffffff or 0x80000000; decimal fractions become floats; a leading quote
    // takes the next character, sign-extended; a full "<a:b:c:d>" sets all four words, and a short
    // one gives Null.
    const struct {
        const char* text;
        Words expected;
    } cases[] = {
        {"12", {0, 0, 1, 12}},
        {"-3", {0, 0, 1, 0xfffffffdu}},
        {"0x1F", {0, 0, 1, 31}},
        {"010", {0, 0, 1, 8}},
        {"12abc", {0, 0, 1, 12}},
        {"-", {0, 0, 1, 0}},
        {"99999999999", {0, 0, 1, 0x7fffffffu}},
        {"-99999999999", {0, 0, 1, 0x80000000u}},
        {"1.5", {0, 0, 2, floatBits(1.5f)}},
        {"-.5", {0, 0, 2, floatBits(-0.5f)}},
        {"0.1", {0, 0, 2, floatBits(0.1f)}},
        {"'a", {0, 0, 3, 97}},
        {"'abc", {0, 0, 3, 97}},
        {"'\xe9", {0, 0, 3, 0xffffffe9u}},
        {"<1:2:3:4>", {1, 2, 3, 4}},
        {"<1:2:3", {0, 0, 0, 0}},
    };
    // Parsing runs inside the fixture, since the text forms share the constructor that registers
    // names.
    for (const auto& c : cases) EXPECT_EQ(words(OID(c.text)), c.expected) << c.text;
}

// Empty text, whitespace and each listed punctuation character at the start are refused: the
// result is Null, one error line goes to the reports, and nothing goes to the captured out or err.
TEST_F(IdentifierTest, InvalidFirstCharacterGivesNullAndAMessage) {
    for (const char* bad : {"", "=", "\t", "\n", " x", "#", "%", "(a", ")", ",", ":", "[", "]", "{", "}"}) {
        CapturedOutput captured;
        EXPECT_EQ(words(OID(bad)), (Words{0, 0, 0, 0})) << bad;
        EXPECT_EQ(captured.reports(), std::string("error: Invalid identifier \"") + bad + "\"\n");
        EXPECT_EQ(captured.out(), "");
        EXPECT_EQ(captured.err(), "");
    }
}

// Any other first character, even a double quote, starts a name, and names keep their case.
TEST_F(IdentifierTest, OtherTextIsAName) {
    const OID quoted("\"quoted");
    EXPECT_TRUE(quoted.isName());
    EXPECT_EQ(text(quoted), "\"quoted");
    EXPECT_EQ(OID("apple"), OID("apple"));
    EXPECT_NE(OID("apple"), OID("Apple"));
}

// RawOIDString skips the first character whatever it is and reads each field with atoi, so leading
// spaces and '+' are accepted, "9x" stops at the x, empty fields read 0 and -1 wraps to
// 0xffffffff; in the last row, 25 zeros plus 123456 cut to 27 characters read 12, and 26 spaces
// plus 45 read 4.
TEST(IdentifierRaw, FieldsAreReadWithAtoi) {
    const struct {
        std::string text;
        Words expected;
    } cases[] = {
        {"<1:2:3:4>", {1, 2, 3, 4}},
        {"x1:2:3:4>", {1, 2, 3, 4}}, // the first character is not looked at
        {"< 7:+8:9x:10>", {7, 8, 9, 10}},
        {"<-1:0:0:1>", {0xffffffffu, 0, 0, 1}},
        {"<::: >", {0, 0, 0, 0}},
        // Fields are cut to 27 characters: the digits after the 27th do not count.
        {"<" + std::string(25, '0') + "123456:0:0:" + std::string(26, ' ') + "45>", {12, 0, 0, 4}},
    };
    // Each row starts from a default identifier, so fields left unread would stay 0.
    for (const auto& c : cases) {
        OID id;
        id.RawOIDString(c.text.c_str());
        EXPECT_EQ(words(id), c.expected) << c.text;
    }
}

// The words are preset to 9s to show that a text ending early overwrites all four with Null
// instead of leaving the fields already read.
TEST(IdentifierRaw, TextEndingEarlyGivesNullOverWhatWasRead) {
    for (const char* shortText : {"<1:2:3", "<1:2:3:4", "<5", "<", ""}) {
        OID id(9, 9, 9, 9);
        id.RawOIDString(shortText);
        EXPECT_EQ(words(id), (Words{0, 0, 0, 0})) << shortText;
    }
}

// Each 5000-digit field is cut before atoi, and the short fields after them still land in b and d,
// so the parse stays aligned on the colons.
TEST(IdentifierRaw, VeryLongFieldsAreCutWithoutOverflow) {
    const std::string longField(5000, '7');
    OID id;
    id.RawOIDString(("<" + longField + ":1:" + longField + ":3>").c_str());
    EXPECT_EQ(id.b, 1u);
    EXPECT_EQ(id.d, 3u);
}

// Identifier to text --------------------------------------------------------

TEST_F(IdentifierTest, StreamForms) {
    // An unnamed object prints as <a:b:c:d> with a d that depends on how many objects the fixture
    // made, so its expected text is built from it; doubles print six significant digits (1/3 →
    // 0.333333), All and Star both print "*", and Local and QEN both print "qen".
    const OID unnamed = OID::Create();
    const struct {
        OID id;
        std::string expected;
    } cases[] = {
        {OID(12), "12"},
        {OID(-3), "-3"},
        {OID(1.5f), "1.5"},
        {OID(2.25), "2.25"},
        {OID(1.0 / 3.0), "0.333333"},
        {OID::FromChar('x'), "'x'"},
        {Null, "null"},
        {Global, "global"},
        {Local, "qen"},
        {QEN, "qen"},
        {This, "."},
        {True, "true"},
        {False, "false"},
        {Infinity, "infinity"},
        {Star, "*"},
        {All, "*"},
        {Parent, ".."},
        {Indexes, "indexes"},
        {Size, "size"},
        {Mod, "mod"},
        {device(DEV_MATH_SUB), "DEV_MATH_SUB"},
        {unnamed, "<1:0:0:" + std::to_string(unnamed.d) + ">"},
        {OID(4294967295u, 0, 0, 1), "<4294967295:0:0:1>"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.id), c.expected);
}

// Numbers follow the stream's basefield, fixed and precision flags: -1 in hex prints its 32-bit
// two's complement, ffffffff, and 0.126 with two fixed places rounds to 0.13.
TEST_F(IdentifierTest, StreamFormsFollowTheStreamsFormat) {
    std::ostringstream hex;
    hex << std::hex << OID(-1);
    EXPECT_EQ(hex.str(), "ffffffff");
    std::ostringstream oct;
    oct << std::oct << OID(8);
    EXPECT_EQ(oct.str(), "10");
    std::ostringstream fixed;
    fixed << std::fixed << std::setprecision(2) << OID(2.5f) << ' ' << OID(0.126);
    EXPECT_EQ(fixed.str(), "2.50 0.13");
}

// ToString returns the buffer it was given; the size also sets how many digits a number gets
// (3.14159 in 12 bytes → 3.14, 1.5 in 10 → 2, 1234567.0 in 12 → 1.23e+06), and raw words print
// signed, so 4294967295 shows as -1.
TEST_F(IdentifierTest, ToStringForms) {
    const struct {
        OID id;
        int size;
        std::string expected;
    } cases[] = {
        {OID(-42), 16, "-42"},
        {OID(1.5f), 16, "1.5"},
        {OID(3.14159f), 12, "3.14"},
        {OID(1.5f), 10, "2"},
        {OID(1234567.0), 12, "1.23e+06"},
        {OID::FromChar('q'), 16, "'q'"},
        {Global, 16, "global"},
        {This, 16, "."},
        {OID(4294967295u, 0, 2, 5), 32, "<-1:0:2:5>"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        EXPECT_EQ(c.id.ToString(buffer, c.size), buffer);
        EXPECT_EQ(std::string(buffer), c.expected);
    }
}

// A size of 9 is refused with nullptr and the buffer stays untouched, while 10 is accepted above;
// a null buffer is refused too.
TEST_F(IdentifierTest, ToStringRefusesSmallOrMissingBuffers) {
    char buffer[16] = "untouched";
    EXPECT_EQ(OID(5).ToString(buffer, 9), nullptr);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(OID(5).ToString(nullptr, 16), nullptr);
}

// For a long name and for the widest raw form, only size-1 characters and the terminator are
// written; the 'Z' fill past byte 12 shows nothing spills over, and the name comes back cut to its
// first 11 characters.
TEST_F(IdentifierTest, ToStringWritesNothingPastTheGivenSize) {
    const std::string longName = "a_name_much_longer_than_the_buffer";
    const OID named(longName.c_str());
    for (const OID& id : {named, OID(4294967295u, 4294967295u, 4294967295u, 4294967295u)}) {
        char buffer[40];
        std::memset(buffer, 'Z', sizeof buffer);
        ASSERT_NE(id.ToString(buffer, 12), nullptr);
        EXPECT_EQ(std::strlen(buffer), 11u);
        for (size_t i = 12; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'Z') << i;
    }
    char buffer[40];
    named.ToString(buffer, 12);
    EXPECT_EQ(std::string(buffer), longName.substr(0, 11));
}

// Allocation ------------------------------------------------------------------

TEST_F(IdentifierTest, CoreIsTheSecondObjectAndTheFirstNameAfterTheBuiltIns) {
    // These words pin down the start-up order: core is name serial 26 and its object is <1:0:0:1>,
    // while <1:0:0:0> is the reverse name index; any change to start-up or to the name hash moves
    // these numbers.
    const OID core("core");
    EXPECT_EQ(words(core), (Words{0, 0, 4, 26}));
    EXPECT_EQ(words(Local.Get(core)), (Words{1, 0, 0, 1}));
    // The first object holds the reverse name index: its attributes are bucket numbers.
    EXPECT_EQ(words(OID(1, 0, 0, 0).Get(Null)), (Words{0, 0, 1, 6855}));
    EXPECT_EQ(words(OID(1, 0, 0, 0).Get(Global)), (Words{0, 0, 1, 1923}));
}

// Objects never run out while memory lasts: past a million, the count goes on, and into
// word c past word d.
TEST_F(IdentifierTest, CreateCountsUpWithoutRunningOut) {
    // Create hands out <1:0:0:n>, with n counting up by one from whatever the fixture left; the
    // loop makes every identifier up to d = 1000000, and the next call still gives 1000001.
    const OID first = OID::Create();
    ASSERT_EQ(first.a, 1u);
    ASSERT_GT(first.d, 1u); // <1:0:0:0> and <1:0:0:1> went to the reverse index and core
    EXPECT_EQ(words(OID::Create()), (Words{1, 0, 0, first.d + 1}));

    OID last;
    for (uint32_t d = first.d + 2; d <= 1000000; ++d) last = OID::Create();
    EXPECT_EQ(words(last), (Words{1, 0, 0, 1000000}));
    EXPECT_EQ(words(OID::Create()), (Words{1, 0, 0, 1000001}));
}

// A script run past a million objects still makes sets, strings and macros.
TEST_F(IdentifierTest, ScriptsMakeObjectsPastAMillion) {
    // A million Create calls push the counter past a million before the script runs, so the set,
    // the string and the macro all get objects with d above it; the four-character string reports
    // size 4.
    CapturedOutput captured;
    for (int i = 0; i < 1000000; ++i) OID::Create();
    EXPECT_EQ(run("x(a) = {(k, 1)}; x(b) = \"text\"; %define m { x(c) = 2; }\n%m"), Parser::E_NONE);
    const OID x("x");
    EXPECT_TRUE(x.Get(OID("a")).isAllocated());
    EXPECT_GT(x.Get(OID("a")).d, 1000000u);
    EXPECT_EQ(words(x.Get(OID("a")).Get(OID("k"))), words(OID(1)));
    EXPECT_EQ(x.Get(OID("b")).Get(Size), OID(4));
    EXPECT_EQ(x.Get(OID("c")), OID(2));
    EXPECT_EQ(captured.reports(), "");
}

// The name index --------------------------------------------------------------

TEST_F(IdentifierTest, BuiltInNames) {
    // Each built-in name must resolve to its constant; "this" and "." share This, and "*" gives
    // All.
    const struct {
        const char* name;
        OID id;
    } cases[] = {
        {"null", Null},         {"global", Global},   {"local", Local},
        {"qen", QEN},           {"this", This},       {".", This},
        {"true", True},         {"false", False},     {"infinity", Infinity},
        {"*", All},             {"..", Parent},       {"indexes", Indexes},
        {"size", Size},         {"add", Add},         {"sub", Sub},
        {"div", Div},           {"mul", Mul},         {"less", Less},
        {"compare", Compare},   {"mod", Mod},         {"DEV_MATH_ADD", device(1)},
        {"DEV_MATH_SUB", device(2)}, {"DEV_MATH_DIV", device(3)}, {"DEV_MATH_MUL", device(4)},
        {"DEV_MATH_SIN", device(5)}, {"DEV_MATH_COS", device(6)},
    };
    // Each name is checked both through LookupIndex and through the OID constructor, so the two
    // paths must agree.
    for (const auto& c : cases) {
        EXPECT_EQ(words(*OID::LookupIndex(c.name)), words(c.id)) << c.name;
        EXPECT_EQ(words(OID(c.name)), words(c.id)) << c.name;
    }
}

// Each new name takes the next serial in d, and looking it up again reuses that identifier without
// spending a serial; LookupIndex gives back a name's text, but nullptr for an unnamed object or an
// int.
TEST_F(IdentifierTest, NewNamesGetSerialNumbersAndAReverseEntry) {
    const OID first("first_new_name");
    const OID second("second_new_name");
    ASSERT_TRUE(first.isName());
    EXPECT_EQ(second.d, first.d + 1);
    EXPECT_EQ(words(OID("first_new_name")), words(first)); // looked up, not registered again
    EXPECT_EQ(OID("third_new_name").d, second.d + 1);
    EXPECT_STREQ(OID::LookupIndex(first), "first_new_name");
    EXPECT_EQ(OID::LookupIndex(OID(1, 0, 0, 77)), nullptr);
    EXPECT_EQ(OID::LookupIndex(OID(77)), nullptr);
}

// Differently cased spellings get separate identifiers and print back as written.
TEST_F(IdentifierTest, NamesAreCaseSensitive) {
    const OID lower("colour"), upper("Colour");
    EXPECT_NE(lower, upper);
    EXPECT_EQ(text(lower), "colour");
    EXPECT_EQ(text(upper), "Colour");
}

// Both names land in one bucket of the reverse index, yet each keeps its own identifier and its
// own text in both directions.
TEST_F(IdentifierTest, NamesSharingABucketStayApart) {
    // "aa" and "zz" hash to the same bucket, 3200.
    const OID aa("aa"), zz("zz");
    EXPECT_NE(aa, zz);
    EXPECT_EQ(words(OID(1, 0, 0, 0).Get(aa)), (Words{0, 0, 1, 3200}));
    EXPECT_EQ(words(OID(1, 0, 0, 0).Get(zz)), (Words{0, 0, 1, 3200}));
    EXPECT_EQ(text(aa), "aa");
    EXPECT_EQ(text(zz), "zz");
    EXPECT_EQ(words(OID("aa")), words(aa));
}

// AddIndex does nothing for a name that is already taken; on an identifier that already has a
// name, it moves the reverse entry to the new text while the old name still maps forward.
TEST_F(IdentifierTest, AddIndexKeepsTheFirstIdentifierOfANameAndTheLatestNameOfAnIdentifier) {
    const OID object = OID::Create();
    OID::AddIndex(object, "my_object");
    EXPECT_EQ(words(OID("my_object")), words(object));
    EXPECT_EQ(text(object), "my_object");

    OID::AddIndex(OID::Create(), "my_object"); // taken: ignored
    EXPECT_EQ(words(OID("my_object")), words(object));

    OID::AddIndex(object, "my_object_renamed");
    EXPECT_EQ(text(object), "my_object_renamed");
    EXPECT_EQ(words(OID("my_object")), words(object)); // the old name still leads there
}

// AddIndex spends a name serial even though it names an object, so counter_after comes two serials
// after counter_before.
TEST_F(IdentifierTest, AddIndexAdvancesTheNameCounter) {
    const OID before("counter_before");
    OID::AddIndex(OID::Create(), "counter_object");
    EXPECT_EQ(OID("counter_after").d, before.d + 2);
}

// A name longer than 49 bytes is cut to its first 49 and warned about only when the cut name is
// first made; later names with the same prefix map to it silently, and an exactly 49-byte name is
// kept whole.
TEST_F(IdentifierTest, LongNamesAreCutTo49BytesWithOneWarning) {
    testsupport::CapturedOutput captured;
    const std::string prefix(49, 'n');
    const OID longer((prefix + "X").c_str());
    EXPECT_EQ(captured.reports(), "warning: Name longer than 49 bytes cut to \"" + prefix + "\"\n");
    captured.clear();
    const OID other((prefix + "YYYYYYYYYY").c_str());
    const OID exact(std::string(49, 'e').c_str());
    EXPECT_EQ(captured.reports(), "") << "the cut name exists already; a 49-byte name is not cut";
    EXPECT_EQ(words(longer), words(other));
    EXPECT_EQ(words(OID(prefix.c_str())), words(longer));
    EXPECT_EQ(text(longer), prefix);
    EXPECT_NE(OID(std::string(48, 'n').c_str()), longer);
}

// Reverse lookup ignores word b just as equality does, so changing b to 7 still finds the name.
TEST_F(IdentifierTest, ReverseLookupComparesThreeWords) {
    const OID named("named_value");
    EXPECT_STREQ(OID::LookupIndex(OID(named.a, 7, named.c, named.d)), "named_value");
}

// Life cycle ------------------------------------------------------------------

// Brings up the database only as far as the built-in names.
class BareIdentifierTest : public ::testing::Test {
protected:
    // Starts ttx, Object and the identifiers in this order, with one range of a million
    // identifiers from <1:0:0:0>, and leaves the devices off so that tests can see the serials
    // before and after them.
    void SetUp() override {
        ttx::Init();
        Object::Init();
        OID::Register(OID(1, 0, 0, 0), 1000000);
        OID::Init();
    }
    // Shuts the pieces down in the reverse of their start-up order, with the devices first.
    void TearDown() override {
        devices::Finalise();
        OID::Final();
        Object::Final();
        ttx::Final();
    }
};

// The first Create gives d = 1, because d = 0 went to the reverse index; once devices::Initialise
// adds its four math names, the next name, core, gets serial 26.
TEST_F(BareIdentifierTest, BuiltInNamesTake22SerialsAndTheMathDeviceFourMore) {
    EXPECT_EQ(OID::Create().d, 1u); // <1:0:0:0> became the reverse index
    devices::Initialise();
    EXPECT_EQ(words(OID("core")), (Words{0, 0, 4, 26}));
}

// Without the devices, the first name made takes serial 22.
TEST_F(BareIdentifierTest, TheFirstNameAfterTheBuiltInsIs22) { EXPECT_EQ(words(OID("first")), (Words{0, 0, 4, 22})); }

// Ranges are taken in order; the count runs the 128-bit counter with carries.
TEST_F(BareIdentifierTest, RangesAreTakenInOrderAndRunOut) {
    // Drains the first range to its last value, 999999, then registers three more; Create takes
    // them in order and carries across words, so <2:0:0:ffffffff> is followed by <2:0:1:0> and
    // <5:ffffffff:ffffffff:ffffffff> by <6:0:0:0>, and after <9:0:0:0> it returns Null.
    while (OID::Create().d < 999999) {
    }
    OID::Register(OID(2, 0, 0, 0xffffffffu), 3);
    OID::Register(OID(5, 0xffffffffu, 0xffffffffu, 0xffffffffu), 2);
    OID::Register(OID(9, 0, 0, 0), 1);
    const Words expected[] = {
        {2, 0, 0, 0xffffffffu}, {2, 0, 1, 0}, {2, 0, 1, 1}, {5, 0xffffffffu, 0xffffffffu, 0xffffffffu},
        {6, 0, 0, 0},           {9, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    };
    for (const Words& w : expected) EXPECT_EQ(words(OID::Create()), w);
}

// Once Create is exhausted, Set on a Null variable makes no object and leaves it Null, Null has no
// first attribute, and both a handler's notifier and a tstring's object come out Null.
TEST_F(BareIdentifierTest, WithoutFreshIdentifiersWritesThroughNullAreDropped) {
    while (OID::Create() != Null) {
    }
    OID variable;
    variable.Set(OID("k"), OID(1));
    EXPECT_EQ(variable, Null);
    EXPECT_EQ(Null.First(), Null);
    testsupport::Recorder handler;
    EXPECT_EQ(handler.notifier(), Null);
    EXPECT_EQ(tstring("text").oid(), Null);
}

// Finalise followed by Initialise resets every counter: core gets its old words, the first new
// name reuses the old first name's serial, Create repeats the old object, Global is empty, ttx
// reports as many available as made, and the math device still adds.
TEST_F(IdentifierTest, ADatabaseInitialisedAgainStartsAfresh) {
    const OID name("name_of_the_first_life");
    const OID object = OID::Create();
    Global.Set(name, object);

    tulve::Finalise();
    tulve::Initialise();

    EXPECT_EQ(words(OID("core")), (Words{0, 0, 4, 26}));
    EXPECT_EQ(words(Local.Get(OID("core"))), (Words{1, 0, 0, 1}));
    EXPECT_EQ(words(OID("name_of_the_second_life")), words(name));
    EXPECT_EQ(words(OID::Create()), words(object));
    EXPECT_EQ(Global.First(), Null);
    EXPECT_EQ(ttx::available(), ttx::made());
    EXPECT_EQ(words(HObject::Get(DEV_MATH_ADD, OID(1), OID(2))), words(OID(3.0)));
}

} // namespace
