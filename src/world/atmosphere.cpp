/*
 * Keeps the distance fog's GL state in step with the settings under QEN.atmosphere. The readers
 * cast attributes of that object, and the writers only set them. AtmosNotify, made by initialise,
 * follows each setting through a definition keyed by a Follower value and passes each change
 * straight to the GL fog; colour changes also set the window's clear colour. reset sends the
 * linear mode and every setting to a new context, and does nothing before initialise or after
 * finalise.
 */
#include "atmosphere.h"

#include <GL/gl.h>

#include "colours.h"
#include "objectdb/definition.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/window/window.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

Atmosphere::AtmosNotify* Atmosphere::s_notify = nullptr;

namespace {

// Keys of the handler's object, each following one setting.
enum Follower { DENSITY = 0, COLOUR_R = 1, COLOUR_A = 4, START = 5, DISTANCE = 6, ENABLED = 7 };

// Looked up on every call rather than cached, so each reader and writer uses whatever object
// QEN.atmosphere holds at that moment.
OID settings() { return QEN.Get(ix::atmosphere); }

float number(const OID& key) { return static_cast<float>(settings().Get(key)); }

} // namespace

namespace {

// Linear fog uses only GL_FOG_START and GL_FOG_END; the density that the handler also sends
// matters only in the exponential modes.
void linearFog() {
    glHint(GL_FOG_HINT, GL_DONT_CARE);
    glFogi(GL_FOG_MODE, GL_LINEAR);
}

} // namespace

// The handler is made last: its definitions are evaluated as they are installed, so settings
// already present reach GL from inside its constructor, after linear mode is set.
void Atmosphere::initialise() {
    DB::child(QEN, ix::atmosphere);
    linearFog();
    s_notify = new AtmosNotify;
}

// s_notify also serves as the flag that initialise has run.
void Atmosphere::reset() {
    if (!s_notify) return;
    linearFog();
    AtmosNotify::applyAll();
}

// Only stops following the settings; no GL fog call is made here.
void Atmosphere::finalise() {
    delete s_notify;
    s_notify = nullptr;
}

float Atmosphere::density() { return number(ix::density); }

float Atmosphere::start() { return number(ix::start); }

float Atmosphere::distance() { return number(ix::distance); }

bool Atmosphere::enabled() { return settings().Get(ix::enabled).toBool(); }

Colour Atmosphere::colour() { return readColour(settings().Get(ix::colour)); }

void Atmosphere::enabled(bool on) { settings().Set(ix::enabled, on ? tulve::True : tulve::False); }

void Atmosphere::distance(float d) { settings().Set(ix::distance, OID(d)); }

void Atmosphere::start(float s) { settings().Set(ix::start, OID(s)); }

void Atmosphere::density(float d) { settings().Set(ix::density, OID(d)); }

void Atmosphere::colour(const Colour& c) { writeColour(settings(), ix::colour, c); }

// The loop index is both the Follower key and the index into followed, so the array order must
// match the enum. Keys 1 to 4 get the colour child inserted, so key 3 follows
// QEN.atmosphere.colour.b.
Atmosphere::AtmosNotify::AtmosNotify() {
    const OID followed[] = {ix::density, ix::r, ix::g, ix::b, ix::a, ix::start, ix::distance, ix::enabled};
    for (int key = DENSITY; key <= ENABLED; ++key) {
        const bool component = key >= COLOUR_R && key <= COLOUR_A;
        tulve::Definition path = QEN(ix::atmosphere);
        if (component) path(ix::colour);
        path(followed[key]);
        m_oid.Define(OID(key), new tulve::Definition(path));
    }
}

// Density, distance and enabled use the value passed in, while start and colour read their
// attributes again.
void Atmosphere::AtmosNotify::OnTrigger(const OID&, const OID& key, const OID&, const OID& newValue) {
    const int k = static_cast<int>(key);
    if (k == DENSITY) {
        changeDensity(newValue);
    } else if (k >= COLOUR_R && k <= COLOUR_A) {
        changeColour();
    } else if (k == START) {
        changeStart();
    } else if (k == DISTANCE) {
        changeDist(newValue);
    } else if (k == ENABLED) {
        changeEnabled(newValue);
    }
}

// Sends every setting to the GL; the window's clear colour is left as it is, since a script
// may have set it after the fog colour.
void Atmosphere::AtmosNotify::applyAll() {
    const OID atmosphere = settings();
    changeDensity(atmosphere.Get(ix::density));
    sendColour();
    changeStart();
    changeDist(atmosphere.Get(ix::distance));
    changeEnabled(atmosphere.Get(ix::enabled));
}

void Atmosphere::AtmosNotify::changeDensity(const OID& value) { glFogf(GL_FOG_DENSITY, static_cast<float>(value)); }

// All four components are sent whichever changed; the window clears to the same colour.
void Atmosphere::AtmosNotify::changeColour() {
    sendColour();
    // This sets the window's clearcolour attributes, whose own handler calls glClearColor with its
    // fixed alpha, so the fog's alpha goes no further.
    GameWindow::clearColour(colour());
}

void Atmosphere::AtmosNotify::sendColour() {
    const Colour c = colour();
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    glFogfv(GL_FOG_COLOR, rgba);
}

void Atmosphere::AtmosNotify::changeStart() { glFogf(GL_FOG_START, start()); }

// Distance is GL's fog end, a depth rather than a length past start: with start 10 and distance
// 50, depth 30 gets the factor (50-30)/(50-10) = 0.5.
void Atmosphere::AtmosNotify::changeDist(const OID& value) { glFogf(GL_FOG_END, static_cast<float>(value)); }

void Atmosphere::AtmosNotify::changeEnabled(const OID& value) {
    if (value.toBool()) {
        glEnable(GL_FOG);
    } else {
        glDisable(GL_FOG);
    }
}

} // namespace qen
