/*
 * Mirrors the settings in QEN.lighting into GL. One Lighting object defines a follower for each
 * setting under numbered keys, and OnTrigger turns each change it hears into the matching GL call.
 * Unlit guards count nested unlit drawing in s_unlit and keep GL lighting off while any is alive,
 * without touching the setting. initialise must run first; reset swaps in a fresh handler after
 * the context is re-made and then resets each light in the table.
 */
#include "lighting.h"

#include <GL/gl.h>

#include "ilight.h"
#include "colours.h"
#include "objectdb/definition.h"
#include "src/core/db.h"
#include "src/core/index.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

Lighting* Lighting::s_lighting = nullptr;
bool Lighting::s_init = false;
int Lighting::s_maxlights = 0;
ILight** Lighting::s_lights = nullptr;
int Lighting::s_unlit = 0;

namespace {

// Keys of the handler's object, each following one setting.
enum Follower { ENABLED = 0, AMBIENT_R = 1, AMBIENT_B = 3, SMOOTH = 4 };

OID settings() { return QEN.Get(ix::lighting); }

} // namespace

void Lighting::initialise() {
    GLint lights = 0; // stays 0 without a GL context: no light then takes a slot
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    s_maxlights = lights;
    DB::child(QEN, ix::lighting);
    // The trailing () value-initialises the table, so every slot starts null and getLight reports
    // it as free.
    s_lights = new ILight*[s_maxlights]();
    s_lighting = new Lighting;
    s_init = true;
}

void Lighting::finalise() {
    delete s_lighting;
    s_lighting = nullptr;
    delete[] s_lights;
    s_lights = nullptr;
    s_maxlights = 0;
    s_init = false;
}

void Lighting::reset() {
    if (!s_init) return;
    delete s_lighting;
    s_lighting = new Lighting;
    for (int slot = 0; slot < s_maxlights; ++slot) {
        if (s_lights[slot]) s_lights[slot]->reset();
    }
}

Lighting::Lighting() {
    // The three colour keys are consecutive (AMBIENT_R + 1 is green), so OnTrigger catches any
    // channel with one range test.
    m_oid.Define(OID(ENABLED), new tulve::Definition(QEN(ix::lighting)(ix::enabled)));
    m_oid.Define(OID(AMBIENT_R), new tulve::Definition(QEN(ix::lighting)(ix::ambient)(ix::r)));
    m_oid.Define(OID(AMBIENT_R + 1), new tulve::Definition(QEN(ix::lighting)(ix::ambient)(ix::g)));
    m_oid.Define(OID(AMBIENT_B), new tulve::Definition(QEN(ix::lighting)(ix::ambient)(ix::b)));
    m_oid.Define(OID(SMOOTH), new tulve::Definition(QEN(ix::lighting)(ix::smooth)));
}

void Lighting::OnTrigger(const OID&, const OID& key, const OID&, const OID& newValue) {
    const int k = static_cast<int>(key);
    if (k == ENABLED) {
        // Read as every other boolean setting is: True, a float of at least 1 or an integer above 0.
        m_enabled = newValue.toBool();
        // The setting alone is not enough: while an Unlit is alive GL lighting stays off, and the
        // last guard's destructor turns it on again.
        if (m_enabled && s_unlit == 0) {
            glEnable(GL_LIGHTING);
        } else {
            glDisable(GL_LIGHTING);
        }
    } else if (k >= AMBIENT_R && k <= AMBIENT_B) {
        // The whole colour is read back rather than taken from newValue, since a change to one
        // channel must resend all four components.
        const Colour c = ambient();
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, rgba);
    } else if (k == SMOOTH) {
        glShadeModel(newValue.toBool() ? GL_SMOOTH : GL_FLAT);
    }
}

bool Lighting::enabled() { return s_unlit == 0 && settings().Get(ix::enabled).toBool(); }

// Before initialise, or after finalise, there is no handler to ask, so the answer comes from the
// database look-up instead.
bool Lighting::lit() { return s_lighting ? s_unlit == 0 && s_lighting->m_enabled : enabled(); }

bool Lighting::smooth() { return settings().Get(ix::smooth).toBool(); }

void Lighting::enabled(bool on) { settings().Set(ix::enabled, on ? tulve::True : tulve::False); }

void Lighting::smooth(bool on) { settings().Set(ix::smooth, on ? tulve::True : tulve::False); }

Colour Lighting::ambient() { return readColour(settings().Get(ix::ambient)); }

void Lighting::ambient(const Colour& c) { writeColour(settings(), ix::ambient, c); }

Lighting::Unlit::Unlit() {
    // Only the outermost guard disables: with two nested guards s_unlit goes 0 to 1 (off), 1 to 2,
    // 2 to 1, then 1 to 0, re-enabling only if the setting is on.
    if (s_unlit++ == 0) glDisable(GL_LIGHTING);
}

Lighting::Unlit::~Unlit() {
    if (--s_unlit == 0 && enabled()) glEnable(GL_LIGHTING);
}

ILight* Lighting::getLight(int slot) {
    // s_maxlights is 0 before initialise or without a GL context, so then every slot is out of
    // range.
    if (slot < 0 || slot >= s_maxlights) return nullptr;
    return s_lights[slot];
}

} // namespace qen
