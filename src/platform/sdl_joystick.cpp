/*
 * Reads controllers through SDL and reshapes them into the engine's fixed form: axes shifted into
 * 0..65535, buttons packed into one mask, and the first hat's directions in the top four bits.
 * Devices are opened by their first caps or position query and cached by number in s_opened, so a
 * number names the same device until stopJoysticks closes them all.
 */
#include "sdl_joystick.h"

#include <SDL.h>

#include <algorithm>
#include <map>

namespace qen::platform {

namespace {

// Signed axis positions move up by this into 0..65535.
const int AXIS_OFFSET = 32768;

// Devices opened since start, by the number they had when opened.
std::map<int, SDL_Joystick*> s_opened;

// A cached device is returned even once detached. Only an uncached number is checked against the
// current count, and a failed open is not cached, so the next query tries again.
SDL_Joystick* device(int id) {
    const auto found = s_opened.find(id);
    if (found != s_opened.end()) return found->second;
    if (!SDL_WasInit(SDL_INIT_JOYSTICK) || id < 0 || id >= SDL_NumJoysticks()) return nullptr;
    SDL_Joystick* opened = SDL_JoystickOpen(id);
    if (opened) s_opened[id] = opened;
    return opened;
}

// The first pad's (hat's) four directions, as the buttons from PAD_BUTTON on.
const Uint8 HAT_DIRECTIONS[] = {SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN, SDL_HAT_LEFT};

// With a hat all 32 bits can be set, since its directions occupy bits 28..31. Otherwise the
// device's own buttons are capped at PAD_BUTTON (28).
int buttonCount(SDL_Joystick* stick) {
    return SDL_JoystickNumHats(stick) > 0 ? JOYSTICK_BUTTONS : std::clamp(SDL_JoystickNumButtons(stick), 0, PAD_BUTTON);
}

SDL_Joystick* attached(int id) {
    SDL_Joystick* stick = device(id);
    return stick && SDL_JoystickGetAttached(stick) ? stick : nullptr;
}

} // namespace

bool startJoysticks(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) return true;
    error = SDL_GetError();
    return false;
}

void stopJoysticks() {
    for (const auto& [id, stick] : s_opened) SDL_JoystickClose(stick);
    s_opened.clear();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

int joystickDevices() { return SDL_WasInit(SDL_INIT_JOYSTICK) ? std::max(SDL_NumJoysticks(), 0) : 0; }

bool joystickCaps(int id, JoystickCaps& caps) {
    SDL_Joystick* stick = attached(id);
    if (!stick) return false;
    const char* name = SDL_JoystickName(stick);
    caps.name = name ? name : "";
    caps.buttons = buttonCount(stick);
    caps.axes = std::clamp(SDL_JoystickNumAxes(stick), 0, JOYSTICK_AXES);
    caps.axisMin = 0;
    caps.axisMax = 65535;
    return true;
}

bool joystickPosition(int id, JoystickPosition& position) {
    SDL_Joystick* stick = attached(id);
    if (!stick) return false;
    position.axes = std::clamp(SDL_JoystickNumAxes(stick), 0, JOYSTICK_AXES);
    // A centred axis (0) reads 32768; -32768 reads 0 and 32767 reads 65535.
    for (int i = 0; i < position.axes; ++i) position.axis[i] = SDL_JoystickGetAxis(stick, i) + AXIS_OFFSET;
    const int buttons = std::clamp(SDL_JoystickNumButtons(stick), 0, PAD_BUTTON);
    position.buttons = 0;
    for (int j = 0; j < buttons; ++j) {
        if (SDL_JoystickGetButton(stick, j)) position.buttons |= 1u << j;
    }
    if (SDL_JoystickNumHats(stick) > 0) {
        const Uint8 held = SDL_JoystickGetHat(stick, 0);
        for (int d = 0; d < 4; ++d) {
            // Up sets bit 28, right 29, down 30, left 31; a diagonal such as up-right sets two
            // bits.
            if (held & HAT_DIRECTIONS[d]) position.buttons |= 1u << (PAD_BUTTON + d);
        }
    }
    return true;
}

void refreshJoysticks() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_JoystickUpdate();
}

} // namespace qen::platform
