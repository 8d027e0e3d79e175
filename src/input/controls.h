// Controls: names a game gives its inputs (QEN.controls.<control>), each following a device input.
// True or False makes a control digital; anything else is analogue, its reading under value.
#pragma once

#include "objectdb/oid.h"

namespace qen {

class Controls {
public:
    static void initialise();
    static void finalise() {}
    // The control follows attribute input of object device from now on.
    static void map(const tulve::OID& control, const tulve::OID& device, const tulve::OID& input);
    static bool isAnalogue(const tulve::OID& control);
    // The control's reading, as a switch and as a number.
    static bool digital(const tulve::OID& control);
    static float analogue(const tulve::OID& control);
    // The control's value as it stands.
    static tulve::OID special(const tulve::OID& control);
    static float sensitivity(const tulve::OID& control);
    static void sensitivity(const tulve::OID& control, float scale);
    static float deadzone(const tulve::OID& control);
    static void deadzone(const tulve::OID& control, float zone);
};

} // namespace qen
