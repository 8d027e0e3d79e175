// The key names scripted input takes: every key of the keyboard has one, in any case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "keynames.h"
#include "src/platform/sdl_keys.h"

namespace {

// Checks both directions: every listed name, as written and upper-cased, must lead back to its own
// raw code, and every raw code in the platform key table must have some name.
TEST(KeyNames, EveryKeyOfTheKeyboardHasANameThatLeadsBackToIt) {
    // A name inserted twice means two entries share it, which keyCode could not tell apart.
    std::set<std::string> seen;
    for (const host::KeyName& k : host::keyNames()) {
        EXPECT_TRUE(seen.insert(k.name).second) << "two keys named " << k.name;
        std::string upper = k.name;
        // toupper takes the char as unsigned char, since a negative char value is undefined for
        // it.
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        EXPECT_EQ(host::keyCode(k.name), k.raw) << k.name;
        EXPECT_EQ(host::keyCode(upper), k.raw) << upper;
    }
    for (const qen::platform::KeyCode& key : qen::platform::keyTable()) {
        const auto named = std::find_if(host::keyNames().begin(), host::keyNames().end(),
                                        [&](const host::KeyName& k) { return k.raw == key.raw; });
        EXPECT_NE(named, host::keyNames().end()) << "raw code " << key.raw << " has no name";
    }
}

// "#N" gives raw code N only for 0 to 255, and -1 otherwise; a lone "#" is a key name of its own,
// not an empty code.
TEST(KeyNames, RawCodesScriptNamesAndCharacters) {
    const struct {
        const char* name;
        int raw;
    } CASES[] = {
        {"space", 32},   {"SPACE", 32},  {"5", 53},         {"kp5", 101},     {"F1", 112},
        {"#32", 32},     {"#0", 0},      {"#255", 255},     {"#256", -1},     {"#-1", -1},
        {"#x", -1},      {"#", 222},     {"bkspace", 8},    {"PgUp", 161},    {";", 186},
        {"`", 223},      {"A", 65},      {"", -1},          {"nosuchkey", -1}, {"alt", -1},
    };
    // The quotes make the empty name visible in a failure message.
    for (const auto& c : CASES) EXPECT_EQ(host::keyCode(c.name), c.raw) << '"' << c.name << '"';
}

} // namespace
