// Which raw code each key of the keyboard gives the message pump.
#pragma once

#include <span>

namespace qen::platform {

// A key by its scancode (its place on the keyboard) and the raw code it produces.
struct KeyCode {
    int scancode;
    int raw;
};

// Every key that produces a raw code, as a United Kingdom layout keyboard does on Windows:
// the virtual-key code, plus 128 for an extended key. Keys not listed produce nothing.
std::span<const KeyCode> keyTable();
// The raw code of the key with this scancode, or -1 when it produces none.
int rawKeyCode(int scancode);

} // namespace qen::platform
