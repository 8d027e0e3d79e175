// The global light settings in QEN.lighting (lighting on or off, smooth or flat shading, the
// light model's ambient colour) mirrored into GL, and the table of GL light slots that lights
// take when they are made.
#pragma once

#include "colour.h"
#include "objectdb/object.h"

namespace qen {

class ILight;

class Lighting : public tulve::Triggerable {
public:
    static void initialise();
    static void finalise();
    // After the GL context was re-made: applies the global settings and every light again.
    static void reset();

    // Whether GL lighting is on now: the setting, unless an Unlit is drawing.
    static bool enabled();
    // The same as the handler last saw the setting, with no look-up: what drawing asks.
    static bool lit();
    static bool smooth();
    static void enabled(bool on);
    static void smooth(bool on);
    static Colour ambient();
    static void ambient(const Colour& c);

    // Drawing that is never lit (text, sprites, particles, the sky) holds one while it draws:
    // GL lighting is off until the last one ends, and the setting in QEN.lighting is left
    // alone, so that nothing watching it hears of drawing.
    class Unlit {
    public:
        Unlit();
        ~Unlit();
        Unlit(const Unlit&) = delete;
        Unlit& operator=(const Unlit&) = delete;
    };

    static int maxLights() { return s_maxlights; }
    // The light in a slot; none when the slot is out of range or free.
    static ILight* getLight(int slot);

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;

private:
    friend class ILight;
    Lighting();

    static Lighting* s_lighting;
    static bool s_init;
    static int s_maxlights;
    static ILight** s_lights;
    static int s_unlit; // Unlit guards alive
    bool m_enabled = false; // the setting, as the handler last saw it
};

} // namespace qen
