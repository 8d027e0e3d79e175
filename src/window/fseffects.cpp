/*
 * Keeps GL multisampling in step with QEN.fseffects.antialiased: initialise sets the defaults and
 * creates the notifier, whose trigger turns GL_MULTISAMPLE on or off as that value changes, while
 * the accessors read and write the settings object directly. finalise deletes the notifier.
 */
#include "fseffects.h"

#include <GL/gl.h>

#include "objectdb/definition.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/window/extensions.h"
#include "src/window/window.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

FSEffectsNotify* FSEffects::s_notify = nullptr;

namespace {

const int ANTIALIASED_KEY = 0;
const int DEFAULT_SAMPLES = 2;

OID settings() { return QEN.Get(ix::fseffects); }

} // namespace

FSEffectsNotify::FSEffectsNotify() {
    // Key 0 of the notifier's own object stands for QEN.fseffects.antialiased, which is how
    // OnTrigger tells that value's changes apart.
    m_oid.Define(OID(ANTIALIASED_KEY), new tulve::Definition(QEN(ix::fseffects)(ix::antialiased)));
}

void FSEffectsNotify::OnTrigger(const OID&, const OID& key, const OID&, const OID& newValue) {
    if (static_cast<int>(key) == ANTIALIASED_KEY) changeAA(static_cast<bool>(newValue));
}

void FSEffectsNotify::changeAA(bool on) {
    // With no window there is no GL context to change.
    if (!GameWindow::exists()) return;
    if (on) {
        glEnable(GL_MULTISAMPLE);
    } else {
        glDisable(GL_MULTISAMPLE);
    }
}

void FSEffects::initialise() {
    const OID effects = DB::child(QEN, ix::fseffects);
    if (Extensions::s_multisample) {
        DB::setDefault(effects, ix::antialiased, tulve::True);
        DB::setDefault(effects, ix::samples, OID(DEFAULT_SAMPLES));
    }
    s_notify = new FSEffectsNotify;
}

void FSEffects::finalise() {
    delete s_notify;
    s_notify = nullptr;
}

bool FSEffects::antialiased() { return static_cast<bool>(settings().Get(ix::antialiased)); }

void FSEffects::antialiased(bool on) { settings().Set(ix::antialiased, OID(on)); }

int FSEffects::samples() { return static_cast<int>(settings().Get(ix::samples)); }

void FSEffects::samples(int count) { settings().Set(ix::samples, OID(count)); }

int FSEffects::sample() {
    const OID asked = settings().Get(ix::sample);
    if (asked == tulve::Null) return DEFAULT_SAMPLES;
    const int count = static_cast<int>(asked);
    // Worked through: 1 gives 0, 4 gives 4, 3 or 8 give 2.
    return count < DEFAULT_SAMPLES ? 0 : count == 4 ? 4 : DEFAULT_SAMPLES;
}

} // namespace qen
