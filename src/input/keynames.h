// Every key the keyboard produces, by the raw code it arrives as: the name scripted input
// (--replay) gives it and the key scripts see it under in QEN.keyboard.keys, a character
// ('a', ' ', ';') or a name (F1, bkspace). A key is recorded under both, so a script may use
// either: qen(keyboard)(keys)(space) and qen(keyboard)(keys)(' ') are the same key.
#pragma once

#include <string>
#include <vector>

namespace qen {

struct KeyName {
    int raw;
    std::string name; // lower case; scripted input takes it in any case
    std::string key;  // the script key's text: "'a'" for a character, "F1" for a name;
                      // empty when the raw code itself, as a character, is the key
};

class KeyNames {
public:
    // Every key, in raw code order.
    static const std::vector<KeyName>& all();
    // The raw code of a key by its name or its script key in any case ("space", "bkspace",
    // "F1"), by the character it carries (";", "a"), or "#N" for raw code N. -1 when none.
    static int rawCode(const std::string& name);
    // The table as --keys prints it.
    static std::string table();
};

} // namespace qen
