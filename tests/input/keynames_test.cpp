// The key names scripted input takes: every key of the keyboard has one, in any case, and one
// script key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "src/input/keynames.h"
#include "src/platform/sdl_keys.h"

namespace {

TEST(KeyNames, EveryKeyOfTheKeyboardHasANameThatLeadsBackToIt) {
    std::set<std::string> seen;
    for (const qen::KeyName& k : qen::KeyNames::all()) {
        EXPECT_TRUE(seen.insert(k.name).second) << "two keys named " << k.name;
        std::string upper = k.name;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        EXPECT_EQ(qen::KeyNames::rawCode(k.name), k.raw) << k.name;
        EXPECT_EQ(qen::KeyNames::rawCode(upper), k.raw) << upper;
        // The script key leads back to it as well, unless it is a raw code's own character.
        if (!k.key.empty()) EXPECT_EQ(qen::KeyNames::rawCode(k.key), k.raw) << k.key;
    }
    for (const qen::platform::KeyCode& key : qen::platform::keyTable()) {
        const auto named = std::find_if(qen::KeyNames::all().begin(), qen::KeyNames::all().end(),
                                        [&](const qen::KeyName& k) { return k.raw == key.raw; });
        EXPECT_NE(named, qen::KeyNames::all().end()) << "raw code " << key.raw << " has no name";
    }
}

TEST(KeyNames, RawCodesScriptNamesAndCharacters) {
    const struct {
        const char* name;
        int raw;
    } CASES[] = {
        {"space", 32},   {"SPACE", 32},  {"5", 53},         {"kp5", 101},     {"F1", 112},
        {"#32", 32},     {"#0", 0},      {"#255", 255},     {"#256", -1},     {"#-1", -1},
        {"#x", -1},      {"#", 222},     {"bkspace", 8},    {"PgUp", 161},    {";", 186},
        {"`", 223},      {"A", 65},      {"", -1},          {"nosuchkey", -1}, {"alt", -1},
        {"'a'", 65},     {"' '", 32},    {"';'", 186},      {"f12", 123},     {"pagedown", 162},
    };
    for (const auto& c : CASES) EXPECT_EQ(qen::KeyNames::rawCode(c.name), c.raw) << '"' << c.name << '"';
}

} // namespace
