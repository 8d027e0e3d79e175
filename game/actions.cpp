/*
 * Turns the per-action lists under QEN.game.controls into engine controls and tracks, frame by
 * frame, which actions are held and which were newly pressed. bind() clears and refills s_inputs
 * for each action from key names, button numbers and signed axis words, and add() maps each one to
 * a control named after the action and its place. held() polls those controls; update(), once a
 * frame, derives s_pressed from the change in s_held, and settle() resets that baseline. Until
 * bind() runs, s_inputs is empty and nothing reads as held.
 */
#include "actions.h"

#include <cstdlib>
#include <sstream>

#include "names.h"
#include "objectdb/tstring.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/input/controls.h"
#include "src/input/keyboard.h"
#include "src/input/keynames.h"
#include "src/world/registry.h"

using qen::Controls;
using qen::Keyboard;
using tulve::OID;
using tulve::QEN;

namespace game {

std::vector<Actions::Input> Actions::s_inputs[COUNT];
bool Actions::s_held[COUNT] = {};
bool Actions::s_pressed[COUNT] = {};

namespace {

// In the order of Action: each name keys the action's entry under QEN.game.controls and begins the
// names of its controls.
const char* const NAMES[Actions::COUNT] = {"left", "right", "up", "down", "jump", "confirm", "pause", "restart"};

// A stick pushed this far counts as held.
constexpr float AXIS_HELD = 0.5f;

// The words of a text attribute, or the one name it holds.
std::vector<std::string> words(const OID& value) {
    std::vector<std::string> out;
    // Null gives no words, a single name gives its text, and anything else is split on whitespace,
    // so "left a" gives left and a.
    if (value == tulve::Null) return out;
    if (value.isName()) {
        const char* name = OID::LookupIndex(value);
        if (name) out.emplace_back(name);
        return out;
    }
    std::istringstream in(tulve::tstring(value).str());
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// The key a name stands for, as --keys lists them; Null for none.
OID keyNamed(const std::string& name) {
    if (name == "space") return Keyboard::KEY_SPACE;
    const int raw = qen::KeyNames::rawCode(name);
    // Other names go through their raw code and the keyboard's conversion; a raw code of -1 means
    // the name has no key.
    return raw < 0 ? tulve::Null : Keyboard::convertKey(OID::FromChar(static_cast<char>(raw)));
}

// A whole number from 0 to limit - 1 at the front of word; -1 when there is none. The rest of
// the word is left in rest.
int number(const std::string& word, int limit, std::string& rest) {
    char* end = nullptr;
    // For example, "0-" with limit 6 gives 0 and leaves "-", and "31" with limit 32 gives 31 and
    // leaves nothing; "x" parses nothing and "40" is out of range, so both give -1.
    const long n = std::strtol(word.c_str(), &end, 10);
    rest = end;
    return end == word.c_str() || n < 0 || n >= limit ? -1 : static_cast<int>(n);
}

// The controllers attached, in their places.
std::vector<OID> controllers() {
    std::vector<OID> found;
    for (const OID& n : qen::attributeKeys(QEN.Get(qen::ix::joysticks))) found.push_back(QEN.Get(qen::ix::joysticks).Get(n));
    return found;
}

} // namespace

void Actions::add(Action action, const OID& device, const OID& input, int direction) {
    std::vector<Input>& inputs = s_inputs[action];
    // Numbered by how many inputs the action already has, so the third input of jump becomes
    // jump_2; bind() clears the list first, so numbering starts again at 0 on each bind.
    const std::string name = std::string(NAMES[action]) + "_" + std::to_string(inputs.size());
    const OID control(name.c_str());
    Controls::map(control, device, input);
    inputs.push_back({control, direction});
}

void Actions::bind(const char* file) {
    const OID listed = QEN.Get(ix::game).Get(qen::ix::controls);
    const OID keys = QEN.Get(qen::ix::keyboard).Get(qen::ix::keys);
    // The controllers are read once here, so a controller attached later gets no buttons or axes
    // until bind() runs again.
    const std::vector<OID> pads = controllers();
    for (int a = 0; a < COUNT; ++a) {
        const Action action = static_cast<Action>(a);
        s_inputs[a].clear();
        const OID inputs = listed.Get(OID(NAMES[a]));
        const auto bad = [&](const char* what, const std::string& word) {
            qen::cout << qen::ERR << file << ": " << NAMES[a] << " names " << what << " \"" << word << "\"\n";
        };
        for (const std::string& word : words(inputs.Get(qen::ix::keys))) {
            const OID key = keyNamed(word);
            if (key == tulve::Null) {
                bad("no key", word);
                continue;
            }
            add(action, keys, key, 0);
        }
        std::string rest;
        for (const std::string& word : words(inputs.Get(qen::ix::buttons))) {
            const int button = number(word, 32, rest);
            // Digits only, from 0 to 31: "3a" is reported rather than taken as 3.
            if (button < 0 || !rest.empty()) {
                bad("no button", word);
                continue;
            }
            // One word adds an input for each pad, and none when no pad is attached.
            for (const OID& pad : pads) add(action, pad.Get(qen::ix::buttons), OID(button), 0);
        }
        for (const std::string& word : words(inputs.Get(qen::ix::axes))) {
            const int axis = number(word, 6, rest);
            // An axis from 0 to 5 followed by exactly + or -, e.g. "0-" for axis 0 pushed
            // negative.
            if (axis < 0 || (rest != "+" && rest != "-")) {
                bad("no axis and direction", word);
                continue;
            }
            for (const OID& pad : pads) add(action, pad.Get(qen::ix::axes), OID(axis), rest == "+" ? 1 : -1);
        }
    }
    // Inputs already down at bind time then count as held, not as a fresh press.
    settle();
}

bool Actions::held(Action action) {
    for (const Input& input : s_inputs[action]) {
        // Keys and buttons read as on or off; an axis value times its direction must pass
        // AXIS_HELD, so -0.7 with direction -1 gives 0.7 and counts as held.
        if (input.direction == 0 ? Controls::digital(input.control)
                                 : Controls::analogue(input.control) * static_cast<float>(input.direction) > AXIS_HELD) {
            return true;
        }
    }
    return false;
}

void Actions::update() {
    for (int a = 0; a < COUNT; ++a) {
        const bool now = held(static_cast<Action>(a));
        // True only on the frame the action goes from not held to held.
        s_pressed[a] = now && !s_held[a];
        s_held[a] = now;
    }
}

void Actions::settle() {
    for (int a = 0; a < COUNT; ++a) {
        // Takes the current state as the baseline, so pressed() stays false until an input is
        // released and pressed again.
        s_held[a] = held(static_cast<Action>(a));
        s_pressed[a] = false;
    }
}

} // namespace game
