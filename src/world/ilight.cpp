/*
 * Binds a scene light to one of Lighting's fixed GL light slots. The constructor claims the first
 * free slot and follows the light's attributes through numbered definitions. OnTrigger turns each
 * change into the matching glLight call, draw sends the position, and the destructor gives the
 * slot back. A light without a slot still behaves as an Instance but makes no GL calls.
 */
#include "ilight.h"

#include <GL/gl.h>

#include "colours.h"
#include "lighting.h"
#include "objectdb/definition.h"
#include "src/core/index.h"

using tulve::OID;

namespace qen {

namespace {

// Keys of the notifier object, each following one attribute of the light.
enum Follower {
    // Ranges are consecutive: POSITION_X to POSITION_X + 2 are x, y and z, and each colour takes
    // four keys from r to a, so AMBIENT_R + 2 follows ambient.b.
    LINEAR = 0,
    POSITION_X = 1,
    DIRECTIONAL = 4,
    AMBIENT_R = 5,
    AMBIENT_A = 8,
    SPECULAR_R = 9,
    SPECULAR_A = 12,
    DIFFUSE_R = 13,
    DIFFUSE_A = 16,
    QUADRATIC = 17,
    ENABLED = 18,
};

} // namespace

// Slots are taken first-free, so once all s_maxlights slots are held the next light gets -1, and a
// slot freed by a destroyed light goes to the next light made.
ILight::ILight(const OID& object) : Instance(object) {
    for (int slot = 0; slot < Lighting::s_maxlights; ++slot) {
        if (Lighting::s_lights[slot]) continue;
        Lighting::s_lights[slot] = this;
        m_slot = slot;
        break;
    }
    if (m_slot < 0) return; // every slot is taken: this light never reaches GL
    const OID components[] = {ix::r, ix::g, ix::b, ix::a};
    m_oid.Define(OID(LINEAR), new tulve::Definition(m_id(ix::linear)));
    m_oid.Define(OID(POSITION_X), new tulve::Definition(m_id(ix::x)));
    m_oid.Define(OID(POSITION_X + 1), new tulve::Definition(m_id(ix::y)));
    m_oid.Define(OID(POSITION_X + 2), new tulve::Definition(m_id(ix::z)));
    m_oid.Define(OID(DIRECTIONAL), new tulve::Definition(m_id(ix::directional)));
    const struct {
        int first;
        OID colour;
    } colours[] = {{AMBIENT_R, ix::ambient}, {SPECULAR_R, ix::specular}, {DIFFUSE_R, ix::diffuse}};
    for (const auto& c : colours) {
        for (int i = 0; i < 4; ++i) m_oid.Define(OID(c.first + i), new tulve::Definition(m_id(c.colour)(components[i])));
    }
    m_oid.Define(OID(QUADRATIC), new tulve::Definition(m_id(ix::quadratic)));
    m_oid.Define(OID(ENABLED), new tulve::Definition(m_id(ix::enabled)));
}

// The slot is given up and the GL light switched off, so that a later scene is not lit by it.
ILight::~ILight() {
    if (m_slot < 0) return;
    glDisable(light());
    // The slot is cleared only while the table exists and still points at this light.
    if (Lighting::s_lights && Lighting::s_lights[m_slot] == this) Lighting::s_lights[m_slot] = nullptr;
}

// GL numbers its lights consecutively from GL_LIGHT0, so slot 2 gives GL_LIGHT0 + 2, which is
// GL_LIGHT2.
unsigned ILight::light() const { return GL_LIGHT0 + static_cast<unsigned>(m_slot); }

void ILight::OnTrigger(const OID& object, const OID& key, const OID& oldValue, const OID& newValue) {
    // Instance updates its cached position, rotation and radius first; the light's own keys are
    // looked at afterwards.
    Instance::OnTrigger(object, key, oldValue, newValue);
    if (m_slot < 0 || !key.isInt()) return;
    const int k = key.toInt();
    // The position and directional keys match no branch: draw sends them instead, because GL
    // transforms a light position by the modelview matrix current at the call.
    if (k == LINEAR) {
        glLightf(light(), GL_LINEAR_ATTENUATION, static_cast<float>(newValue));
    } else if (k >= AMBIENT_R && k <= AMBIENT_A) {
        // A change to any one component sends the whole colour again, read back from the database.
        sendColour(GL_AMBIENT, ambient());
    } else if (k >= SPECULAR_R && k <= SPECULAR_A) {
        sendColour(GL_SPECULAR, specular());
    } else if (k >= DIFFUSE_R && k <= DIFFUSE_A) {
        sendColour(GL_DIFFUSE, diffuse());
    } else if (k == QUADRATIC) {
        glLightf(light(), GL_QUADRATIC_ATTENUATION, static_cast<float>(newValue));
    } else if (k == ENABLED) {
        if (newValue.toBool()) {
            glEnable(light());
        } else {
            glDisable(light());
        }
    }
}

void ILight::draw() {
    if (m_slot < 0) return;
    const Vector3D p = position();
    // A w of 0 makes GL treat x, y and z as a direction, a light at infinity; a w of 1 makes it a
    // point light, which attenuation then applies to.
    const float w = get(ix::directional).toBool() ? 0.0f : 1.0f;
    const float where[4] = {p.x, p.y, p.z, w};
    glLightfv(light(), GL_POSITION, where);
}

Colour ILight::ambient() const { return readColour(get(ix::ambient)); }

Colour ILight::specular() const { return readColour(get(ix::specular)); }

Colour ILight::diffuse() const { return readColour(get(ix::diffuse)); }

bool ILight::enabledAttribute() const { return get(ix::enabled).toBool(); }

void ILight::sendColour(unsigned parameter, const Colour& c) const {
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    glLightfv(light(), parameter, rgba);
}

// Enables the light when it should be on, but never disables it here.
void ILight::reset() {
    // The position is not sent here; the next draw sends it.
    if (m_slot < 0) return;
    if (enabledAttribute()) glEnable(light());
    sendColour(GL_DIFFUSE, diffuse());
    sendColour(GL_SPECULAR, specular());
    sendColour(GL_AMBIENT, ambient());
    glLightf(light(), GL_LINEAR_ATTENUATION, static_cast<float>(get(ix::linear)));
    glLightf(light(), GL_QUADRATIC_ATTENUATION, static_cast<float>(get(ix::quadratic)));
}

} // namespace qen
