// Texts stored as objects: building, escapes, conversion and replacement.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "objectdb/definition.h"

#include "store_helpers.h"
#include "support/database_fixture.h"

using namespace tulve;
using testsupport::Change;
using testsupport::Recorder;
using testsupport::text;
using testsupport::words;

namespace {

// Fixture for texts stored as objects; characters() reads the object key by key rather than
// through tstring's conversion, so escapes, gaps and the stored Size are checked against what the
// object really holds.
class TextTest : public testsupport::DatabaseTest {
protected:
    // The characters stored under the keys 0 .. Size - 1.
    static std::string characters(const OID& object) {
        std::string result;
        const int n = object.Get(Size).toInt();
        // A missing key in 0 .. n - 1 adds whatever toChar gives for that value, so tests that
        // need the '@' gap filler go through tstring instead.
        for (int i = 0; i < n; ++i) result += object.Get(OID(i)).toChar();
        return result;
    }
};

TEST_F(TextTest, AStringIsAnObjectOfCharactersAndASize) {
    const tstring s("abc");
    const OID o = s.oid();
    EXPECT_TRUE(o.isAllocated());
    EXPECT_EQ(words(o.Get(OID(0))), words(OID::FromChar('a')));
    EXPECT_EQ(words(o.Get(OID(2))), words(OID::FromChar('c')));
    EXPECT_EQ(words(o.Get(Size)), words(OID(3)));
    EXPECT_STREQ(static_cast<const char*>(s), "abc");
    EXPECT_EQ(s.size(), 3);
    EXPECT_EQ(text(s), "abc");
}

// Iterating from First gives Size and then Null, so an empty text is an object with exactly one
// key and no character keys.
TEST_F(TextTest, TheEmptyStringHasOnlyASize) {
    const tstring s("");
    EXPECT_EQ(s.oid().First(), Size);
    EXPECT_EQ(s.oid().Next(), Null);
    EXPECT_STREQ(static_cast<const char*>(s), "");
}

// A backslash before n gives a newline, before a backslash or a quote gives that character, and
// before any other letter is dropped ("a\qb" becomes "aqb"). In the three-backslash case the first
// two make one backslash and the third, being last, stands for itself, giving two.
TEST_F(TextTest, Escapes) {
    const struct {
        const char* source;
        std::string expected;
    } cases[] = {
        {"a\\nb", "a\nb"},
        {"a\\\\b", "a\\b"},
        {"a\\qb", "aqb"},
        {"a\\\"b", "a\"b"},
        {"ab\\", "ab\\"}, // a lone backslash at the very end stands for itself
        {"\\", "\\"},
        {"\\\\\\", "\\\\"},
    };
    // Each case builds a fresh text, and the source is streamed on failure to name the case that
    // broke.
    for (const auto& c : cases) EXPECT_EQ(characters(tstring(c.source).oid()), c.expected) << c.source;
}

TEST_F(TextTest, VerbatimKeepsBackslashes) {
    // verbatim does no escape processing: all three backslashes stay, so the 11 source characters
    // give Size 11.
    const tstring s = tstring::verbatim("C:\\new\\dir\\");
    EXPECT_EQ(characters(s.oid()), "C:\\new\\dir\\");
    EXPECT_EQ(s.size(), 11);
}

TEST_F(TextTest, CharactersAbove127SurviveTheRoundTrip) {
    // The two bytes after "caf" are one UTF-8 character; the byte at key 3 has its high bit set,
    // and converting back must still give the same bytes.
    const char source[] = "caf\xc3\xa9";
    const tstring s(source);
    EXPECT_STREQ(static_cast<const char*>(s), source);
    EXPECT_LT(s.oid().Get(OID(3)).toInt(), 0); // stored sign-extended
}

TEST_F(TextTest, ConversionIsLimitedTo498CharactersButStreamingIsNot) {
    // 497 and 498 convert whole; 499 and 600 convert to their first 498 characters, while text()
    // streams every character of each.
    for (int length : {497, 498, 499, 600}) {
        const std::string source(length, 'x');
        const tstring s(source.c_str());
        EXPECT_EQ(std::strlen(s), static_cast<size_t>(std::min(length, 498))) << length;
        EXPECT_EQ(text(s), source);
    }
}

// Both conversions return the same pointer, and after the second it holds "second": a pointer from
// one conversion is overwritten by the next, so a caller must copy it before converting another
// text.
TEST_F(TextTest, ConversionsShareOneBuffer) {
    const tstring first("first"), second("second");
    const char* one = first;
    const char* two = second;
    EXPECT_EQ(one, two);
    EXPECT_STREQ(one, "second");
}

// Size says 3 but key 1 is unset; both conversion and streaming fill the gap with '@', giving
// "a@c".
TEST_F(TextTest, MissingCharactersReadAsAt) {
    OID o = OID::Create();
    o.Set(Size, OID(3));
    o.Set(OID(0), OID::FromChar('a'));
    o.Set(OID(2), OID::FromChar('c'));
    EXPECT_STREQ(static_cast<const char*>(tstring(o)), "a@c");
    EXPECT_EQ(text(tstring(o)), "a@c");
}

// Key 0 holds 'a', yet with no Size, with a default tstring, or with a negative Size such as -4,
// the text reads as empty.
TEST_F(TextTest, AnObjectWithoutSizeIsEmpty) {
    OID o = OID::Create();
    o.Set(OID(0), OID::FromChar('a'));
    EXPECT_STREQ(static_cast<const char*>(tstring(o)), "");
    EXPECT_STREQ(static_cast<const char*>(tstring()), "");
    o.Set(Size, OID(-4));
    EXPECT_STREQ(static_cast<const char*>(tstring(o)), "");
    EXPECT_EQ(text(tstring(o)), "");
}

// replace writes into the same object, so the holder's "title" key sees "hi". Only keys 0, 1 and
// Size are rewritten; keys 2 .. 4 of "hello" stay beyond the new Size of 2.
TEST_F(TextTest, ReplaceKeepsTheObjectAndLeavesLongerTextsTail) {
    tstring s("hello");
    const OID o = s.oid();
    const OID holder = OID::Create();
    holder.Set(OID("title"), o);
    s.replace("hi");
    EXPECT_EQ(s.oid(), o);
    EXPECT_EQ(s.size(), 2);
    EXPECT_STREQ(static_cast<const char*>(tstring(holder.Get(OID("title")))), "hi");
    EXPECT_EQ(o.Get(OID(2)).toChar(), 'l');
    EXPECT_EQ(o.Get(OID(4)).toChar(), 'o');
}

TEST_F(TextTest, CopiesShareTheText) {
    tstring s("one");
    // The copy refers to the same object, so a replace through one is seen through the other.
    const tstring copy = s;
    s.replace("two");
    EXPECT_STREQ(static_cast<const char*>(copy), "two");
}

TEST_F(TextTest, AHandlerOnTheStringSeesEveryCharacterChange) {
    Recorder handler;
    // The text is built on the recorder's notifier, so every Set that replace makes reaches the
    // handler.
    tstring s(handler.notifier());
    s.replace("ab");
    // From empty, "ab" changes key 0, key 1 and then Size, in that order.
    EXPECT_EQ(handler.keys(), (std::vector<OID>{OID(0), OID(1), Size}));
    handler.changes.clear();
    s.replace("ab");
    // Replacing with the same text sets nothing that differs, so no change is heard.
    EXPECT_TRUE(handler.changes.empty());
    s.replace("ac");
    // Only the differing character is reported; Size stays 2 and raises no change.
    EXPECT_EQ(handler.keys(), std::vector<OID>{OID(1)});
}

// A new text keeps its characters in one block until something other than a read
// touches them; every use must see what an object filled character by character shows.
TEST_F(TextTest, ATextInOneBlockBehavesAsItsCharactersWould) {
    // The "\t" escape becomes one tab, so the text holds 20 characters at keys 0 .. 19.
    const std::string SOURCE = "gear\\ttrain, 25 teeth";
    // What a use of text object o shows, as one line to compare.
    const struct {
        const char* name;
        std::function<std::string(OID o)> use;
    } cases[] = {
        {"reads",
         [](OID o) {
             // Keys 20 and 21 lie just past the last character and -1 before the first; the name
             // key and the two four-part keys are not characters at all, and each must read the
             // same from both objects.
             std::string seen = text(o.Get(Size)) + text(o.Get(OID(0))) + text(o.Get(OID(20))) +
                                text(o.Get(OID(21))) + text(o.Get(OID(-1))) + text(o.Get(OID("name"))) +
                                text(o.Get(OID(0, 7, 1, 2))) + text(o.Get(OID(0, 7, 0, 10)));
             return seen + tstring(o).str() + static_cast<const char*>(tstring(o));
         }},
        {"iteration order",
         [](OID o) {
             std::string keys;
             // First and Next walk the object's keys in the order it keeps them; both objects must
             // yield the same order.
             for (OID k = o.First(); k != Null; k = o.Next()) keys += text(k) + " ";
             return keys;
         }},
        {"a character changed",
         [](OID o) {
             // A write is the first touch other than a read, so here the held text must stop being
             // one block and still show the change.
             o.Set(OID(1), OID::FromChar('E'));
             return tstring(o).str();
         }},
        {"a key added",
         [](OID o) {
             o.Set(OID("teeth"), OID(25));
             std::string keys;
             for (OID k = o.First(); k != Null; k = o.Next()) keys += text(k) + " ";
             return keys + text(o.Get(OID("teeth"))) + tstring(o).str();
         }},
        {"shortened",
         [](OID o) {
             // Lowering Size shortens the text; key 5 is then read past the new end.
             o.Set(Size, OID(4));
             return tstring(o).str() + text(o.Get(OID(5)));
         }},
        {"replaced",
         [](OID o) {
             tstring(o).replace("ab");
             return tstring(o).str() + text(o.Get(OID(3)));
         }},
        {"a character defined",
         [](OID o) {
             const OID other = OID::Create();
             other.Set(OID("c"), OID::FromChar('X'));
             // Key 0 takes its value from other's "c"; the later change to other must reach the
             // text of both objects alike.
             o.Define(OID(0), new Definition(other(OID("c"))));
             other.Set(OID("c"), OID::FromChar('Y'));
             return tstring(o).str();
         }},
        {"read by a definition",
         [](OID o) {
             OID reader = OID::Create();
             // The reader's "first" depends on o's key 0, so the change to o must update the
             // reader the same way for both objects.
             reader.Define(OID("first"), new Definition(o(OID(0))));
             const std::string before = text(reader.Get(OID("first")));
             o.Set(OID(0), OID::FromChar('z'));
             return before + text(reader.Get(OID("first")));
         }},
        {"heard by a handler",
         [](OID o) {
             Recorder handler;
             o.SetTriggerable(&handler);
             o.Set(OID(2), OID::FromChar('!'));
             o.Set(OID(3), OID::FromChar('r'));
             // The handler is detached before the Recorder goes out of scope at the end of the
             // lambda.
             o.SetTriggerable(nullptr);
             std::string heard;
             // Each change is flattened to key, old value and new value, so both the order and the
             // values must match.
             for (const Change& c : handler.changes) heard += text(c.key) + text(c.oldValue) + text(c.newValue);
             return heard;
         }},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh pair, so no case sees what an earlier one changed.
        const tstring held(SOURCE.c_str());
        // Confirms the held text starts as one block; otherwise the comparison would only be
        // between two filled objects.
        EXPECT_NE(Object::Find(held.oid())->text(), nullptr) << "not held in one block";
        OID filled = OID::Create();
        // The filled object gets the same text one character at a time through replace.
        tstring(filled).replace(SOURCE.c_str());
        EXPECT_EQ(c.use(held.oid()), c.use(filled)) << c.name;
    }
}

TEST_F(TextTest, ATextMadeWhileTheStoreIsBusyIsStoredAllTheSame) {
    Recorder handler;
    std::string made;
    // The text is built while the handler is being run for a change, that is, while the store is
    // busy.
    handler.react = [&](const Change&) { made = tstring("made in a handler").str(); };
    OID o = OID::Create();
    o.SetTriggerable(&handler);
    o.Set(OID("k"), OID(1));
    o.SetTriggerable(nullptr);
    EXPECT_EQ(made, "made in a handler");
}

} // namespace
