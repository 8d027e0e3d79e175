// Game controllers reach the game through QEN.joysticks.<n>: each axis's reading from about -1
// to +1 after its dead zone and inversion, and each button True while held.
#pragma once

#include <string>

#include "objectdb/oid.h"
#include "src/platform/sdl_joystick.h"

namespace qen {

class Joystick {
public:
    // Controllers beyond this many are ignored.
    static const int MAX_JOYSTICKS = 5;

    // Takes every controller attached now that answers, in device order.
    static void initialise();
    static void finalise();
    static void updateAll();
    // The controller in this place; null for an empty place.
    static Joystick* joystick(int index);

    Joystick(const tulve::OID& object, int id, const platform::JoystickCaps& caps);
    // Once a frame: every axis and button the device reports is written.
    void update();
    float axis(int index) const;

private:
    static Joystick* s_jsticks[MAX_JOYSTICKS];
    static int s_numjs;

    void updateAxis(const tulve::OID& axis, int position) const;

    tulve::OID m_object;
    int m_buttons;
    int m_axes;
    std::string m_name;
    int m_id;
    platform::JoystickCaps m_caps;
};

} // namespace qen
