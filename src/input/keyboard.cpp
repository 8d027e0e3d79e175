/*
 * Turns raw key codes into the keys scripts see and records presses under QEN.keyboard.keys.
 * initialise must run first: it creates that object, names the KEY_ statics and fills two
 * 256-entry tables from KeyNames. keyDown and keyUp send each key to the console's sink while it
 * is open, and otherwise to the key table. map defines a command to follow one key's entry, which
 * cmdPressed then reads.
 */
#include "keyboard.h"

#include "objectdb/definition.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/input/keynames.h"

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

OID Keyboard::s_keys[256], Keyboard::s_names[256];

namespace {

// The statics that name keys; enter, rshift and alt are never produced.
const struct {
    OID* id;
    const char* name;
} STATIC_KEYS[] = {
    {&Keyboard::KEY_LEFT, "left"},     {&Keyboard::KEY_UP, "up"},         {&Keyboard::KEY_RIGHT, "right"},
    {&Keyboard::KEY_DOWN, "down"},     {&Keyboard::KEY_ESCAPE, "escape"}, {&Keyboard::KEY_RETURN, "return"},
    {&Keyboard::KEY_ENTER, "enter"},   {&Keyboard::KEY_CTRL, "ctrl"},     {&Keyboard::KEY_RCTRL, "rctrl"},
    {&Keyboard::KEY_SHIFT, "shift"},   {&Keyboard::KEY_RSHIFT, "rshift"}, {&Keyboard::KEY_ALT, "alt"},
    {&Keyboard::KEY_ALTGR, "altgr"},   {&Keyboard::KEY_DEL, "delete"},    {&Keyboard::KEY_BKSPACE, "bkspace"},
    {&Keyboard::KEY_END, "end"},       {&Keyboard::KEY_PGUP, "pgup"},     {&Keyboard::KEY_PGDOWN, "pgdown"},
    {&Keyboard::KEY_HOME, "home"},     {&Keyboard::KEY_INSERT, "insert"}, {&Keyboard::KEY_PAUSE, "pause"},
    {&Keyboard::KEY_TAB, "tab"},       {&Keyboard::KEY_F1, "F1"},         {&Keyboard::KEY_F2, "F2"},
    {&Keyboard::KEY_F3, "F3"},         {&Keyboard::KEY_F4, "F4"},         {&Keyboard::KEY_F5, "F5"},
    {&Keyboard::KEY_F6, "F6"},         {&Keyboard::KEY_F7, "F7"},         {&Keyboard::KEY_F8, "F8"},
    {&Keyboard::KEY_F9, "F9"},         {&Keyboard::KEY_F10, "F10"},       {&Keyboard::KEY_F11, "F11"},
    {&Keyboard::KEY_F12, "F12"},
};

// The char goes through unsigned char so that raw codes 128 to 255 index the tables instead of
// going negative.
int rawOf(const OID& raw) { return static_cast<int>(static_cast<unsigned char>(static_cast<char>(raw))); }

OID keys() { return tulve::QEN.Get(ix::keyboard).Get(ix::keys); }

} // namespace

void Keyboard::initialise() {
    DB::child(DB::child(tulve::QEN, ix::keyboard), ix::keys);
    // The KEY_ statics hold their names only from here on; keys compared with them before
    // initialise won't match.
    for (const auto& k : STATIC_KEYS) *k.id = OID(k.name);
    KEY_SPACE = OID::FromChar(' ');
    // A raw code no key of the table sends is its own key, as a character.
    for (int raw = 0; raw < 256; ++raw) s_keys[raw] = s_names[raw] = OID::FromChar(static_cast<char>(raw));
    for (const KeyName& k : KeyNames::all()) {
        // A key with no script key, like the keypad ones, keeps the raw code's own character as
        // its script key, but still gets its name in s_names.
        if (!k.key.empty()) s_keys[k.raw] = OID(k.key.c_str());
        s_names[k.raw] = OID(k.name.c_str());
    }
}

OID Keyboard::convertKey(const OID& raw) { return s_keys[rawOf(raw)]; }

// Under its script key and, when that differs, under its name in scripted input.
void Keyboard::record(const OID& raw, bool down) {
    const int code = rawOf(raw);
    const OID pressed = keys();
    pressed.Set(s_keys[code], OID(down));
    // Example: raw 8 is recorded under bkspace and under backspace; raw 165 has left for both, so
    // it is written once.
    if (s_names[code] != s_keys[code]) pressed.Set(s_names[code], OID(down));
}

void Keyboard::sink(const Sink* sink) { s_sink = sink; }

// While the sink is open it takes every key; its own key opens it.
void Keyboard::keyDown(const OID& raw) {
    const OID key = convertKey(raw);
    // An open sink takes every key, including key-ups. A closed sink's opener only opens it and is
    // never recorded. The opener's key-up then goes to the now-open sink.
    if (s_sink && s_sink->isOpen()) {
        s_sink->keyDown(key);
    } else if (s_sink && key == s_sink->opener) {
        s_sink->open();
    } else {
        record(raw, true);
    }
}

void Keyboard::keyUp(const OID& raw) {
    const OID key = convertKey(raw);
    if (s_sink && s_sink->isOpen()) {
        s_sink->keyUp(key);
    } else {
        record(raw, false);
    }
}

// Takes a script key or a name, not a raw code, since record sets only those.
bool Keyboard::keyPressed(const OID& key) { return static_cast<bool>(keys().Get(key)); }

bool Keyboard::cmdPressed(const OID& command) {
    return static_cast<bool>(tulve::QEN.Get(ix::keyboard).Get(ix::commands).Get(command));
}

void Keyboard::map(const OID& command, const OID& key) {
    const OID commands = tulve::QEN.Get(ix::keyboard).Get(ix::commands);
    // The command follows qen(keyboard)(keys)(key), so cmdPressed is true exactly while record has
    // that entry True.
    commands.Define(command, new tulve::Definition(tulve::QEN(ix::keyboard)(ix::keys)(key)));
}

} // namespace qen
