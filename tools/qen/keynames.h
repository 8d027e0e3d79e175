// The names a person gives keys in scripted input, for every key that produces a raw code.
#pragma once

#include <string>
#include <vector>

namespace host {

struct KeyName {
    std::string name;
    int raw;
};

// Every key of the keyboard by name, in raw code order.
const std::vector<KeyName>& keyNames();
// The raw code of a key: a name of the table or a key's script name ("bkspace", "F1") in any
// case, the character on a key (";"), or "#N" for raw code N. -1 when none.
int keyCode(const std::string& name);
// The table as the --keys option prints it.
std::string keyTable();

} // namespace host
