// Mouse buttons reach the game as QEN.mouse.buttons.<button>, True while held.
#pragma once

#include "objectdb/oid.h"

namespace qen {

class Mouse {
public:
    static tulve::OID BTN_LEFT, BTN_RIGHT, BTN_MIDDLE;

    static void initialise();
    static void finalise() {}
    // Buttons: 1 left, 2 middle, 3 right; others are ignored.
    static void btnDown(int button);
    static void btnUp(int button);
    static bool btnPressed(const tulve::OID& button);

private:
    static void record(int button, bool down);
};

} // namespace qen
