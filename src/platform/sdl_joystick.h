// Game controllers as the engine reads them: devices numbered from 0, each with up to six axes
// whose positions run 0..65535 and up to 32 buttons read as one bit mask. A pad's (hat's) four
// directions, up, right, down and left, are the last four buttons, PAD_BUTTON to 31, whatever
// buttons the device has, so that a control names them the same on every controller.
#pragma once

#include <cstdint>
#include <string>

namespace qen::platform {

const int JOYSTICK_AXES = 6;
const int JOYSTICK_BUTTONS = 32;
const int PAD_BUTTON = JOYSTICK_BUTTONS - 4;

struct JoystickCaps {
    std::string name;
    int buttons = 0; // at most JOYSTICK_BUTTONS; all of them on a controller with a pad
    int axes = 0;    // at most JOYSTICK_AXES
    // Every axis shares this range.
    int axisMin = 0, axisMax = 65535;
};

struct JoystickPosition {
    int axes = 0; // positions 0 .. axes - 1 were reported
    int axis[JOYSTICK_AXES] = {};
    uint32_t buttons = 0; // bit j: button j is held
};

// Starts the controller system; it stops again when stopJoysticks has been called as often as
// startJoysticks succeeded, closing every device opened meanwhile.
bool startJoysticks(std::string& error);
void stopJoysticks();

// Devices attached now; their numbers are 0 .. count - 1.
int joystickDevices();
// A device is opened by its first query and stays the same device until stopJoysticks, even
// when others come or go. False when it cannot be opened or is no longer attached.
bool joystickCaps(int id, JoystickCaps& caps);
bool joystickPosition(int id, JoystickPosition& position);
// Takes in the controllers' latest state, for the positions read after it.
void refreshJoysticks();

} // namespace qen::platform
