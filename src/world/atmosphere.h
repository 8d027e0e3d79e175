// The distance fog. Its settings live in QEN.atmosphere; a handler mirrors every change into
// the GL fog at once and keeps the window's clear colour equal to the fog colour, so that the
// background and the far scene fade to the same colour.
#pragma once

#include "colour.h"
#include "objectdb/object.h"

namespace qen {

class Atmosphere {
public:
    // Creates QEN.atmosphere when missing, sets linear fog and starts following the settings;
    // settings already present reach GL at once.
    static void initialise();
    static void finalise();
    // A new GL context starts without fog: sends the present settings to it again.
    static void reset();

    static float density();
    static float start();
    static float distance();
    static bool enabled();
    static Colour colour();

    // Writers set the attributes, so GL follows through the handler.
    static void enabled(bool on);
    static void distance(float d);
    static void start(float s);
    static void density(float d);
    static void colour(const Colour& c);

    class AtmosNotify : public tulve::Triggerable {
    public:
        AtmosNotify();
        void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                       const tulve::OID& newValue) override;
        // Sends every setting to GL, as the changes would one by one, but leaves the window's
        // clear colour alone.
        static void applyAll();

    private:
        static void changeDensity(const tulve::OID& value);
        static void changeColour();
        static void sendColour();
        static void changeStart();
        static void changeDist(const tulve::OID& value);
        static void changeEnabled(const tulve::OID& value);
    };

private:
    static AtmosNotify* s_notify;
};

} // namespace qen
