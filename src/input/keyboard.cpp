#include "keyboard.h"

#include <cstring>

#include "objectdb/definition.h"
#include "src/core/db.h"
#include "src/core/index.h"

using tulve::OID;

namespace qen {

const Keyboard::Sink* Keyboard::s_sink = nullptr;
OID Keyboard::KEY_LEFT, Keyboard::KEY_UP, Keyboard::KEY_RIGHT, Keyboard::KEY_DOWN, Keyboard::KEY_ESCAPE,
    Keyboard::KEY_RETURN, Keyboard::KEY_ENTER, Keyboard::KEY_SPACE, Keyboard::KEY_CTRL, Keyboard::KEY_RCTRL,
    Keyboard::KEY_SHIFT, Keyboard::KEY_RSHIFT, Keyboard::KEY_ALT, Keyboard::KEY_ALTGR, Keyboard::KEY_DEL,
    Keyboard::KEY_BKSPACE, Keyboard::KEY_END, Keyboard::KEY_PGUP, Keyboard::KEY_PGDOWN, Keyboard::KEY_HOME,
    Keyboard::KEY_INSERT, Keyboard::KEY_PAUSE, Keyboard::KEY_TAB, Keyboard::KEY_F1, Keyboard::KEY_F2,
    Keyboard::KEY_F3, Keyboard::KEY_F4, Keyboard::KEY_F5, Keyboard::KEY_F6, Keyboard::KEY_F7, Keyboard::KEY_F8,
    Keyboard::KEY_F9, Keyboard::KEY_F10, Keyboard::KEY_F11, Keyboard::KEY_F12;

namespace {

// Named keys: the identifier's text and the raw code that produces it (-1: never produced).
struct NamedKey {
    OID* id;
    const char* name;
    int raw;
};

const NamedKey NAMED_KEYS[] = {
    {&Keyboard::KEY_LEFT, "left", 165},     {&Keyboard::KEY_UP, "up", 166},
    {&Keyboard::KEY_RIGHT, "right", 167},   {&Keyboard::KEY_DOWN, "down", 168},
    {&Keyboard::KEY_ESCAPE, "escape", 27},  {&Keyboard::KEY_RETURN, "return", 13},
    {&Keyboard::KEY_ENTER, "enter", -1},    {&Keyboard::KEY_CTRL, "ctrl", 17},
    {&Keyboard::KEY_RCTRL, "rctrl", 145},   {&Keyboard::KEY_SHIFT, "shift", 16},
    {&Keyboard::KEY_RSHIFT, "rshift", -1},  {&Keyboard::KEY_ALT, "alt", -1},
    {&Keyboard::KEY_ALTGR, "altgr", 146},   {&Keyboard::KEY_DEL, "delete", 174},
    {&Keyboard::KEY_BKSPACE, "bkspace", 8}, {&Keyboard::KEY_END, "end", 163},
    {&Keyboard::KEY_PGUP, "pgup", 161},     {&Keyboard::KEY_PGDOWN, "pgdown", 162},
    {&Keyboard::KEY_HOME, "home", 164},     {&Keyboard::KEY_INSERT, "insert", 173},
    {&Keyboard::KEY_PAUSE, "pause", 19},    {&Keyboard::KEY_TAB, "tab", 9},
    {&Keyboard::KEY_F1, "F1", 112},         {&Keyboard::KEY_F2, "F2", 113},
    {&Keyboard::KEY_F3, "F3", 114},         {&Keyboard::KEY_F4, "F4", 115},
    {&Keyboard::KEY_F5, "F5", 116},         {&Keyboard::KEY_F6, "F6", 117},
    {&Keyboard::KEY_F7, "F7", 118},         {&Keyboard::KEY_F8, "F8", 119},
    {&Keyboard::KEY_F9, "F9", 120},         {&Keyboard::KEY_F10, "F10", 121},
    {&Keyboard::KEY_F11, "F11", 122},       {&Keyboard::KEY_F12, "F12", 123},
};

// Punctuation keys give the character they carry on the keyboard.
const struct {
    int raw;
    char character;
} PUNCTUATION[] = {
    {186, ';'}, {187, '='}, {188, ','}, {189, '-'}, {190, '.'}, {191, '/'},
    {192, '\''}, {219, '['}, {220, '\\'}, {221, ']'}, {222, '#'}, {223, '`'},
};

int rawOf(const OID& raw) { return static_cast<int>(static_cast<unsigned char>(static_cast<char>(raw))); }

OID keys() { return tulve::QEN.Get(ix::keyboard).Get(ix::keys); }

} // namespace

void Keyboard::initialise() {
    DB::child(DB::child(tulve::QEN, ix::keyboard), ix::keys);
    for (const NamedKey& k : NAMED_KEYS) *k.id = OID(k.name);
    KEY_SPACE = OID::FromChar(' ');
}

OID Keyboard::convertKey(const OID& raw) {
    const int code = rawOf(raw);
    if (code == ' ') return KEY_SPACE;
    for (const NamedKey& k : NAMED_KEYS) {
        if (k.raw == code) return *k.id;
    }
    if (code >= 'A' && code <= 'Z') return OID::FromChar(static_cast<char>(code + 32));
    for (const auto& p : PUNCTUATION) {
        if (p.raw == code) return OID::FromChar(p.character);
    }
    return raw;
}

int Keyboard::rawCode(const char* name) {
    for (const NamedKey& k : NAMED_KEYS) {
        if (std::strcmp(k.name, name) == 0) return k.raw;
    }
    if (name[0] != 0 && name[1] == 0) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z') return c - 32;
        if (c >= '0' && c <= '9') return c;
        for (const auto& p : PUNCTUATION) {
            if (p.character == c) return p.raw;
        }
    }
    return -1;
}

void Keyboard::record(const OID& key, bool down) {
    const OID pressed = keys();
    pressed.Set(key, OID(down));
}

void Keyboard::sink(const Sink* sink) { s_sink = sink; }

// While the sink is open it takes every key; its own key opens it.
void Keyboard::keyDown(const OID& raw) {
    const OID key = convertKey(raw);
    if (s_sink && s_sink->isOpen()) {
        s_sink->keyDown(key);
    } else if (s_sink && key == s_sink->opener) {
        s_sink->open();
    } else {
        record(key, true);
    }
}

void Keyboard::keyUp(const OID& raw) {
    const OID key = convertKey(raw);
    if (s_sink && s_sink->isOpen()) {
        s_sink->keyUp(key);
    } else {
        record(key, false);
    }
}

bool Keyboard::keyPressed(const OID& key) { return static_cast<bool>(keys().Get(key)); }

bool Keyboard::cmdPressed(const OID& command) {
    return static_cast<bool>(tulve::QEN.Get(ix::keyboard).Get(ix::commands).Get(command));
}

void Keyboard::map(const OID& command, const OID& key) {
    const OID commands = tulve::QEN.Get(ix::keyboard).Get(ix::commands);
    commands.Define(command, new tulve::Definition(tulve::QEN(ix::keyboard)(ix::keys)(key)));
}

} // namespace qen
