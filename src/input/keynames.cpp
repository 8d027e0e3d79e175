/*
 * Builds one table of keys, each with a raw code, the name --replay takes and the script key,
 * sorted by raw code. The table comes from a fixed list plus generated letters, digits, keypad
 * digits and function keys. Keyboard fills its lookup tables from all(). rawCode resolves a name
 * typed by a user, and table renders the --keys listing.
 */
#include "keynames.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace qen {

namespace {

// The keys whose raw code is not simply their character; letters, digits, the keypad digits
// and the function keys follow as ranges.
const KeyName NAMED[] = {
    {8, "backspace", "bkspace"},    {9, "tab", "tab"},
    {13, "return", "return"},       {16, "shift", "shift"},
    {17, "ctrl", "ctrl"},           {19, "pause", "pause"},
    {27, "escape", "escape"},       {32, "space", "' '"},
    {106, "kpmultiply", ""},        {107, "kpplus", ""},
    {109, "kpminus", ""},           {110, "kpperiod", ""},
    {141, "kpenter", ""},           {145, "rctrl", "rctrl"},
    {146, "altgr", "altgr"},        {161, "pageup", "pgup"},
    {162, "pagedown", "pgdown"},    {163, "end", "end"},
    {164, "home", "home"},          {165, "left", "left"},
    {166, "up", "up"},              {167, "right", "right"},
    {168, "down", "down"},          {173, "insert", "insert"},
    {174, "delete", "delete"},      {186, "semicolon", "';'"},
    {187, "equals", "'='"},         {188, "comma", "','"},
    {189, "minus", "'-'"},          {190, "period", "'.'"},
    {191, "slash", "'/'"},          {192, "apostrophe", "'''"},
    {219, "leftbracket", "'['"},    {220, "backslash", "'\\'"},
    {221, "rightbracket", "']'"},   {222, "hash", "'#'"},
    {223, "grave", "'`'"},          {239, "kpdivide", ""},
};

std::vector<KeyName> makeNames() {
    std::vector<KeyName> names(std::begin(NAMED), std::end(NAMED));
    // Letters send the upper-case character's code but are named by the lower-case letter: c has
    // raw 'C', name "c" and key "'c'".
    for (char c = 'a'; c <= 'z'; ++c) names.push_back({c - 'a' + 'A', std::string(1, c), std::string{'\'', c, '\''}});
    for (char c = '0'; c <= '9'; ++c) names.push_back({c, std::string(1, c), std::string{'\'', c, '\''}});
    // Keypad digits have raw codes 96 to 105 and no script key, so Keyboard keeps the raw code's
    // character for them.
    for (int n = 0; n <= 9; ++n) names.push_back({96 + n, "kp" + std::to_string(n), ""});
    // f1 to f12 have raw codes 112 to 123 and script keys F1 to F12.
    for (int n = 1; n <= 12; ++n) names.push_back({111 + n, "f" + std::to_string(n), "F" + std::to_string(n)});
    // Sorted by raw code so the --keys listing runs in code order; the stable sort keeps list
    // order among any equal codes.
    std::stable_sort(names.begin(), names.end(), [](const KeyName& l, const KeyName& r) { return l.raw < r.raw; });
    return names;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

int rawNumber(const std::string& digits) {
    // One to three digits, at most 255: "300", "" and "3a" all give -1.
    if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
    const int raw = std::atoi(digits.c_str());
    return raw <= 255 ? raw : -1;
}

// What --keys shows of a script key: its text, or the raw code's own character.
std::string shownKey(const KeyName& k) {
    if (!k.key.empty()) return k.key;
    // A key with no script key shows its raw character when printable (codes 33 to 126); the
    // others, like kpenter at 141, show as "char 141".
    if (k.raw > 32 && k.raw < 127) return std::string{'\'', static_cast<char>(k.raw), '\''};
    return "char " + std::to_string(k.raw);
}

} // namespace

const std::vector<KeyName>& KeyNames::all() {
    // Built once, on the first call.
    static const std::vector<KeyName> s_names = makeNames();
    return s_names;
}

int KeyNames::rawCode(const std::string& name) {
    // A lone "#" is not a raw number and falls through to the name lookup.
    if (name.size() > 1 && name[0] == '#') return rawNumber(name.substr(1));
    const std::string lower = lowerCase(name);
    if (lower.empty()) return -1;
    for (const KeyName& k : all()) {
        // Either the name, or the script key in any case, matches: "PGUP" finds pageup at 161. The
        // first match in raw-code order wins.
        if (k.name == lower || lowerCase(k.key) == lower) return k.raw;
        // A character key by the character alone: ";" for "';'".
        if (lower.size() == 1 && k.key.size() == 3 && k.key[0] == '\'' && k.key[1] == lower[0]) return k.raw;
    }
    return -1;
}

std::string KeyNames::table() {
    std::string text =
        "Keys by the name --replay takes (in any case, or the character on the key, or #N for raw\n"
        "code N), the raw code each sends, and the key scripts see: qen(keyboard)(keys)(NAME) and\n"
        "qen(keyboard)(keys)(KEY) are both set while it is down.\n"
        "  name          raw  script key\n";
    for (const KeyName& k : all()) {
        const std::string raw = std::to_string(k.raw);
        // The name is padded to 14 columns and the raw code to 5; names here are at most 12
        // characters and codes at most 3 digits.
        text += "  " + k.name + std::string(14 - k.name.size(), ' ') + raw + std::string(5 - raw.size(), ' ') +
                shownKey(k) + "\n";
    }
    return text;
}

} // namespace qen
