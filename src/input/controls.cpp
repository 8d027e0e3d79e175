/*
 * Keeps named controls under QEN.controls. map defines each one to follow one attribute of a
 * device object. A True or False value makes a control digital; otherwise its reading sits under
 * the value's value attribute. Sensitivity and dead zone are stored on the control's value object.
 */
#include "controls.h"

#include "objectdb/definition.h"
#include "src/core/db.h"
#include "src/core/index.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

namespace {

OID controls() { return QEN.Get(ix::controls); }

// What a control reads: an analogue control's value, a digital control itself.
OID reading(const OID& control) {
    const OID value = Controls::special(control);
    // For an analogue control the reading is the value attribute of the object the control
    // follows.
    return Controls::isAnalogue(control) ? value.Get(ix::value) : value;
}

} // namespace

void Controls::initialise() { DB::child(QEN, ix::controls); }

void Controls::map(const OID& control, const OID& device, const OID& input) {
    // The control holds a definition rather than a copy, so its value tracks device.input each
    // time it is read.
    controls().Define(control, new tulve::Definition(device(input)));
}

bool Controls::isAnalogue(const OID& control) {
    const OID value = special(control);
    // A control that is neither True nor False counts as analogue; an unmapped control's value is
    // neither, so it counts as analogue too.
    return value != tulve::True && value != tulve::False;
}

bool Controls::digital(const OID& control) { return static_cast<bool>(reading(control)); }

float Controls::analogue(const OID& control) { return static_cast<float>(reading(control)); }

OID Controls::special(const OID& control) { return controls().Get(control); }

float Controls::sensitivity(const OID& control) { return static_cast<float>(special(control).Get(ix::scale)); }

void Controls::sensitivity(const OID& control, float scale) {
    const OID object = special(control);
    object.Set(ix::scale, OID(scale));
}

float Controls::deadzone(const OID& control) { return static_cast<float>(special(control).Get(ix::deadzone)); }

void Controls::deadzone(const OID& control, float zone) {
    const OID object = special(control);
    object.Set(ix::deadzone, OID(zone));
}

} // namespace qen
