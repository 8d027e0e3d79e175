/*
 * Records mouse buttons as true or false under QEN.mouse.buttons, keyed by the names initialise
 * sets, and reads them back by name.
 */
#include "mouse.h"

#include "src/core/db.h"
#include "src/core/index.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

OID Mouse::BTN_LEFT, Mouse::BTN_RIGHT, Mouse::BTN_MIDDLE;

namespace {

OID buttons() { return QEN.Get(ix::mouse).Get(ix::buttons); }

} // namespace

void Mouse::initialise() {
    const OID mouse = DB::settings(QEN, ix::mouse);
    DB::settings(mouse, ix::buttons);
    const OID axes = DB::settings(mouse, ix::axes);
    // Axes 0 and 1 each get their own settings object.
    DB::settings(axes, OID(0));
    DB::settings(axes, OID(1));
    BTN_LEFT = ix::left;
    BTN_RIGHT = ix::right;
    BTN_MIDDLE = OID("middle");
}

void Mouse::record(int button, bool down) {
    const OID names[] = {BTN_LEFT, BTN_MIDDLE, BTN_RIGHT};
    // Only buttons 1 to 3 are recorded, in the order left, middle, right: button 2 sets the middle
    // entry.
    if (button < 1 || button > 3) return;
    const OID held = buttons();
    held.Set(names[button - 1], OID(down));
}

void Mouse::btnDown(int button) { record(button, true); }

void Mouse::btnUp(int button) { record(button, false); }

bool Mouse::btnPressed(const OID& button) { return static_cast<bool>(buttons().Get(button)); }

} // namespace qen
