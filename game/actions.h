// The game's actions (run left, jump, pause, ...) and the inputs that work them, read through
// the engine's named controls. QEN.game.controls lists, for each action, the keys by name, the
// controllers' buttons by number (their pads' directions are buttons 28 to 31) and their sticks
// by axis number and direction:
//     (left, {(keys, "left a"), (buttons, "31"), (axes, "0-")})
// Each input becomes one engine control named after the action and its place in the list
// (left_0, left_1, ...), on every controller attached.
#pragma once

#include <string>
#include <vector>

#include "objectdb/oid.h"

namespace game {

class Actions {
public:
    enum Action { LEFT, RIGHT, UP, DOWN, JUMP, CONFIRM, PAUSE, RESTART, COUNT };

    // Maps every input QEN.game.controls lists onto engine controls, replacing what was mapped
    // before; an input it cannot name is reported with the file that listed it.
    static void bind(const char* file);
    // Whether any input of the action is held now.
    static bool held(Action action);
    // Whether it went down since the last frame; update() once a frame moves the frames on.
    static bool pressed(Action action) { return s_pressed[action]; }
    static void update();
    // Forgets what was held, so that a key still down from one screen does not act on the next.
    static void settle();

private:
    struct Input {
        tulve::OID control;
        // An axis: the direction that works the action, -1 or 1; a key or button: 0.
        int direction;
    };
    static void add(Action action, const tulve::OID& device, const tulve::OID& input, int direction);

    static std::vector<Input> s_inputs[COUNT];
    static bool s_held[COUNT];
    static bool s_pressed[COUNT];
};

} // namespace game
