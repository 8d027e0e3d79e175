// Keys reach the game as QEN.keyboard.keys.<key>, True while down, under the key's script key
// and its name (src/input/keynames.h).
#pragma once

#include "objectdb/oid.h"

namespace qen {

class Keyboard {
public:
    static tulve::OID KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_ESCAPE, KEY_RETURN, KEY_ENTER, KEY_SPACE, KEY_CTRL,
        KEY_RCTRL, KEY_SHIFT, KEY_RSHIFT, KEY_ALT, KEY_ALTGR, KEY_DEL, KEY_BKSPACE, KEY_END, KEY_PGUP, KEY_PGDOWN,
        KEY_HOME, KEY_INSERT, KEY_PAUSE, KEY_TAB, KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8,
        KEY_F9, KEY_F10, KEY_F11, KEY_F12;

    // What takes every key while it is open, instead of the key table (the console); its
    // opener key opens it.
    struct Sink {
        tulve::OID opener;
        bool (*isOpen)();
        void (*open)();
        void (*keyDown)(const tulve::OID& key);
        void (*keyUp)(const tulve::OID& key);
    };

    static void initialise();
    static void finalise() {}
    // Null: keys only reach the key table.
    static void sink(const Sink* sink);
    static void keyDown(const tulve::OID& raw);
    static void keyUp(const tulve::OID& raw);
    static bool keyPressed(const tulve::OID& key);
    static bool cmdPressed(const tulve::OID& command);
    static void map(const tulve::OID& command, const tulve::OID& key);
    // The key scripts see a raw code under (src/input/keynames.h).
    static tulve::OID convertKey(const tulve::OID& raw);

private:
    static void record(const tulve::OID& raw, bool down);

    // By raw code: the script key, and the name scripted input gives it.
    static tulve::OID s_keys[256], s_names[256];

    static const Sink* s_sink;
};

} // namespace qen
