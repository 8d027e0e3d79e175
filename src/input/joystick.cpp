/*
 * Finds game controllers at start-up through the platform layer and gives each one a Joystick with
 * its own object under QEN.joysticks. Each frame, updateAll refreshes the platform state first;
 * then every Joystick writes its normalised axes and its buttons into that object. Finalise
 * deletes them and stops the platform layer only if it started.
 */
#include "joystick.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "src/core/db.h"
#include "src/core/index.h"
#include "src/core/log.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

Joystick* Joystick::s_jsticks[MAX_JOYSTICKS] = {};
int Joystick::s_numjs = 0;

namespace {

const double DEFAULT_DEADZONE = 0.1;

bool s_started = false;

} // namespace

void Joystick::initialise() {
    const OID all = DB::child(QEN, ix::joysticks);
    std::string error;
    s_started = platform::startJoysticks(error);
    if (!s_started) {
        cout << WARN << "No joysticks: " << error << "\n";
        return;
    }
    // Slots are numbered densely: a device that doesn't answer is skipped, so slot n's m_id can be
    // larger than n.
    for (int id = 0; id < platform::joystickDevices() && s_numjs < MAX_JOYSTICKS; ++id) {
        platform::JoystickPosition position;
        platform::JoystickCaps caps;
        if (!platform::joystickPosition(id, position) || !platform::joystickCaps(id, caps)) continue;
        const OID object = DB::child(all, OID(s_numjs));
        s_jsticks[s_numjs] = new Joystick(object, id, caps);
        ++s_numjs;
    }
}

void Joystick::finalise() {
    for (int n = 0; n < s_numjs; ++n) {
        delete s_jsticks[n];
        s_jsticks[n] = nullptr;
    }
    s_numjs = 0;
    // Only a layer that started is stopped.
    if (s_started) platform::stopJoysticks();
    s_started = false;
}

void Joystick::updateAll() {
    platform::refreshJoysticks();
    for (int n = 0; n < s_numjs; ++n) s_jsticks[n]->update();
}

// Checked against MAX_JOYSTICKS rather than s_numjs: slots past the count stay null, from
// zero-initialisation or from finalise.
Joystick* Joystick::joystick(int index) { return index >= 0 && index < MAX_JOYSTICKS ? s_jsticks[index] : nullptr; }

Joystick::Joystick(const OID& object, int id, const platform::JoystickCaps& caps)
    : m_object(object), m_buttons(caps.buttons), m_axes(caps.axes), m_name(caps.name), m_id(id), m_caps(caps) {
    DB::child(m_object, ix::buttons);
    const OID axes = DB::child(m_object, ix::axes);
    for (int i = 0; i < m_axes; ++i) {
        OID axis = axes.Get(OID(i));
        // An axis object that already exists keeps the dead zone and invert flag scripts gave it;
        // only min and max are refreshed from the device's caps.
        if (axis == tulve::Null) {
            axis = DB::child(axes, OID(i));
            axis.Set(ix::deadzone, OID(DEFAULT_DEADZONE));
        }
        axis.Set(ix::min, OID(m_caps.axisMin));
        axis.Set(ix::max, OID(m_caps.axisMax));
    }
    cout << "Found joystick: " << m_name << " with " << m_buttons << " buttons and " << m_axes << " axis\n";
}

void Joystick::update() {
    platform::JoystickPosition position;
    // A controller that stopped answering keeps its last values.
    if (!platform::joystickPosition(m_id, position)) return;
    const OID axes = m_object.Get(ix::axes);
    // Bounded by both the axes the caps promised and the axes this reading holds.
    for (int i = 0; i < m_axes && i < position.axes; ++i) updateAxis(axes.Get(OID(i)), position.axis[i]);
    const OID buttons = m_object.Get(ix::buttons);
    // Bit j of the button mask becomes True or False under button j.
    for (int j = 0; j < m_buttons; ++j) buttons.Set(OID(j), OID((position.buttons >> j & 1u) != 0));
}

// The position relative to the middle of the range, over half the range's width.
void Joystick::updateAxis(const OID& axis, int position) const {
    const int min = static_cast<int>(axis.Get(ix::min));
    const int max = static_cast<int>(axis.Get(ix::max));
    const float deadzone = static_cast<float>(axis.Get(ix::deadzone));
    const float centre = static_cast<float>(min + max) * 0.5f;
    // Example: min -32768, max 32767 gives a centre of -0.5 and a width of 65535, so position
    // 32767 gives 1.0 and -32768 gives -1.0.
    float v = 2.0f * (static_cast<float>(position) - centre) / static_cast<float>(std::abs(min) + std::abs(max));
    if (static_cast<bool>(axis.Get(ix::invert))) v = -v;
    // Inversion comes before the dead zone, which compares magnitudes: with the default 0.1, a
    // reading of 0.05 becomes 0 and 0.1 is kept.
    axis.Set(ix::value, OID(std::fabs(v) >= deadzone ? v : 0.0f));
}

float Joystick::axis(int index) const {
    return static_cast<float>(m_object.Get(ix::axes).Get(OID(index)).Get(ix::value));
}

} // namespace qen
