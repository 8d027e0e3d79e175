// Full-scene antialiasing: QEN.fseffects.antialiased switches GL multisampling on and off.
#pragma once

#include "objectdb/object.h"

namespace qen {

// Follows QEN.fseffects.antialiased (key 0 of its own object).
class FSEffectsNotify : public tulve::Triggerable {
public:
    FSEffectsNotify();
    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;

private:
    static void changeAA(bool on);
};

class FSEffects {
public:
    // Gives antialiased and samples their defaults when the driver can multisample, then follows antialiased.
    static void initialise();
    static void finalise();

    static bool antialiased();
    static void antialiased(bool on);
    static int samples();
    static void samples(int count);
    // The samples a pixel the window's pixel format asks for: 0 (or 1) for none, 4 for 4, anything
    // else, or nothing, for 2.
    static int sample();

    static FSEffectsNotify* s_notify;
};

} // namespace qen
