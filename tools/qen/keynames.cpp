/*
 * Maps the key names of scripted input to raw key codes and lists them. makeNames builds the list
 * once, from the fixed table plus generated letters, digits, keypad digits and function keys,
 * ordered by code; keyCode looks a lowered name up there, with "#N" and the engine's lookup as
 * other ways in.
 */
#include "keynames.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "src/input/keyboard.h"

namespace host {

namespace {

const KeyName NAMED[] = {
    {"backspace", 8},     {"tab", 9},          {"return", 13},      {"shift", 16},         {"ctrl", 17},
    {"pause", 19},        {"escape", 27},      {"space", 32},       {"kpmultiply", 106},   {"kpplus", 107},
    {"kpminus", 109},     {"kpperiod", 110},   {"kpenter", 141},    {"rctrl", 145},        {"altgr", 146},
    {"pageup", 161},      {"pagedown", 162},   {"end", 163},        {"home", 164},         {"left", 165},
    {"up", 166},          {"right", 167},      {"down", 168},       {"insert", 173},       {"delete", 174},
    {"semicolon", 186},   {"equals", 187},     {"comma", 188},      {"minus", 189},        {"period", 190},
    {"slash", 191},       {"apostrophe", 192}, {"leftbracket", 219}, {"backslash", 220},   {"rightbracket", 221},
    {"hash", 222},        {"grave", 223},      {"kpdivide", 239},
};

std::vector<KeyName> makeNames() {
    std::vector<KeyName> names(std::begin(NAMED), std::end(NAMED));
    // A letter's code is its capital: "a" gets 'A', that is 65.
    for (char c = 'a'; c <= 'z'; ++c) names.push_back({std::string(1, c), c - 'a' + 'A'});
    for (char c = '0'; c <= '9'; ++c) names.push_back({std::string(1, c), c});
    // kp0 to kp9 get 96 to 105, and f1 to f12 below get 112 to 123.
    for (int n = 0; n <= 9; ++n) names.push_back({"kp" + std::to_string(n), 96 + n});
    for (int n = 1; n <= 12; ++n) names.push_back({"f" + std::to_string(n), 111 + n});
    // Stable, so names that share a code keep the order they were added in.
    std::stable_sort(names.begin(), names.end(), [](const KeyName& l, const KeyName& r) { return l.raw < r.raw; });
    return names;
}

int rawNumber(const std::string& digits) {
    // One to three digits, then at most 255: "#65" gives 65, while "#256" and "#0065" give -1.
    if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
    const int raw = std::atoi(digits.c_str());
    return raw <= 255 ? raw : -1;
}

} // namespace

const std::vector<KeyName>& keyNames() {
    static const std::vector<KeyName> s_names = makeNames();
    return s_names;
}

int keyCode(const std::string& name) {
    // A lone "#" is too short for this test and goes on to the lookups as a key's character.
    if (name.size() > 1 && name[0] == '#') return rawNumber(name.substr(1));
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const KeyName& k : keyNames()) {
        if (k.name == lower) return k.raw;
    }
    // Names outside the table, such as script names or key characters, go to the engine's lookup;
    // an empty name gives -1 without asking it.
    return lower.empty() ? -1 : qen::Keyboard::rawCode(lower.c_str());
}

std::string keyTable() {
    std::string text =
        "Key names for --replay, in any case, with the raw code each key sends. The scripts' own\n"
        "names (bkspace, pgup, pgdown) and the characters on the keys (; = , - . / ' [ \\ ] # `)\n"
        "work too, and #N sends raw code N.\n";
    for (const KeyName& k : keyNames()) {
        // Pads names to 14 columns; the longest name has 12 characters.
        text += "  " + k.name + std::string(14 - k.name.size(), ' ') + std::to_string(k.raw) + "\n";
    }
    return text;
}

} // namespace host
