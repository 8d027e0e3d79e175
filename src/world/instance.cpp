/*
 * Base of the scene objects. Each one wraps a database object, m_id, and follows its position,
 * angle and radius attributes through numbered definitions. It caches them in m_position,
 * m_rotation and m_radius and tells its scene through markMoved. Setters write only the
 * attributes, and the triggers they fire refresh the cache. The registry half finds or makes the
 * Instance for an object in s_map, and resolves names in the current scene's instance sections,
 * falling back to the default entry.
 */
#include "instance.h"

#include <cmath>

#include "objectdb/definition.h"
#include "scene.h"
#include "src/core/db.h"
#include "src/core/index.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

OID Instance::s_map;

Instance::Instance(const OID& object) : m_id(object) {
    // Keys count up from NOTIFY_X in this order, and OnTrigger's range tests depend on it: x, y
    // and z, then pitch, yaw and roll from NOTIFY_PITCH, then radius.
    const OID followed[] = {ix::x, ix::y, ix::z, ix::pitch, ix::yaw, ix::roll, ix::radius};
    // Installing a definition evaluates it: attributes already set notify at once.
    int key = NOTIFY_X;
    for (const OID& attribute : followed) m_oid.Define(OID(key++), new tulve::Definition(m_id(attribute)));
}

Instance::~Instance() {
    // A zero m_key means no scene holds this instance, so there is nothing to remove.
    if (m_key != 0) Scene::forget(this);
}

void Instance::OnTrigger(const OID&, const OID& key, const OID&, const OID& newValue) {
    // Subclasses pass every trigger through here, so keys that are not integers are ignored rather
    // than misread.
    if (!key.isInt()) return;
    const int k = key.toInt();
    if (k >= NOTIFY_X && k < NOTIFY_PITCH) {
        // NOTIFY_X selects x, NOTIFY_X + 1 selects y, and the remaining key in range selects z.
        float& axis = k == NOTIFY_X ? m_position.x : (k == NOTIFY_X + 1 ? m_position.y : m_position.z);
        axis = static_cast<float>(newValue);
        markMoved();
    } else if (k >= NOTIFY_PITCH && k < NOTIFY_RADIUS) {
        markMoved();
        // The rotation follows the angles, whoever sets them; quat() may replace it until they change.
        const Vector3D a = angle();
        // All three angles are read back from the database, so a change to one of them is combined
        // with the current values of the other two.
        m_rotation = Quaternion::fromAngles(a.x, a.y, a.z);
    } else if (k == NOTIFY_RADIUS) {
        m_radius = static_cast<float>(newValue); // the radius attribute's new value
        markMoved();
    }
}

void Instance::markMoved() {
    // Several changes become one mark: x, y and z changing in a row mark the scene once, until
    // m_moved is cleared.
    if (m_moved) return;
    m_moved = 1;
    if (m_key != 0) m_scene->mark(m_key);
}

void Instance::mode(int value) const { set(ix::mode, OID(value)); }

void Instance::solid(bool value) const { set(ix::solid, OID(value)); }

Vector3D Instance::position() const { return readVector(m_id, ix::x, ix::y, ix::z); }

void Instance::position(const Vector3D& p) const { writeVector(m_id, ix::x, ix::y, ix::z, p); }

void Instance::position(const Vector2D& p) const {
    set(ix::x, OID(p.x));
    set(ix::y, OID(p.y));
    set(ix::z, OID(0));
}

void Instance::move(const Vector3D& d) const { position(position() + d); }

void Instance::move(const Vector2D& d) const { move(Vector3D(d)); }

void Instance::moveRel(const Vector3D& d) const { position(position().translate(m_rotation, d)); }

void Instance::moveRel(const Vector2D& d) const { moveRel(Vector3D(d)); }

Vector3D Instance::angle() const { return readVector(m_id, ix::pitch, ix::yaw, ix::roll); }

void Instance::angle(const Vector3D& a) {
    writeVector(m_id, ix::pitch, ix::yaw, ix::roll, a);
    m_rotation = Quaternion::fromAngles(a.x, a.y, a.z);
}

void Instance::angle(float roll) { angle(Vector3D(0, 0, roll)); }

void Instance::rotate(const Vector3D& d) { angle(angle() + d); }

// This goes through angle(float), which sets pitch and yaw to 0: an angle of (10, 20, 5) rotated
// by 3 becomes (0, 0, 8).
void Instance::rotate(float roll) { angle(static_cast<float>(get(ix::roll)) + roll); }

Vector3D Instance::centre() const { return position().translate(m_rotation, m_centre); }

float Instance::radius() const { return static_cast<float>(get(ix::radius)); }

// Registry ------------------------------------------------------------------

void Instance::initialise() { s_map = OID::Create(); }

void Instance::destroyAll() { Registry<Instance>::destroyAll(s_map); }

OID Instance::section(const OID& location) {
    return QEN.Get(ix::scenes).Get(ix::cur).Get(ix::instances).Get(location);
}

// A missing name logs a warning and retries with default_; if default_ is missing too, the result
// is nullptr, so there are at most two lookups.
Instance* Instance::getIn(const OID& location, const OID& name, Maker make) {
    const OID id = section(location).Get(name);
    if (id != tulve::Null) return Registry<Instance>::findOrMake(s_map, id, make);
    cout << WARN << "Undefined instance : '" << name << "'\n";
    if (name == ix::default_) return nullptr;
    return getIn(location, ix::default_, make);
}

// A Null object falls back to the section's default_ entry, with the same nullptr outcome when
// that is missing as well.
Instance* Instance::convertIn(const OID& location, const OID& object, Maker make) {
    if (object != tulve::Null) return Registry<Instance>::findOrMake(s_map, object, make);
    cout << WARN << "Undefined instance : " << object << "\n";
    return getIn(location, ix::default_, make);
}

OID Instance::createObject() {
    const OID object = OID::Create();
    cout << DBG << "Creating instance : " << object << "\n";
    return object;
}

// Makes the location section when it is missing, then binds name to a new object with Set.
OID Instance::defineIn(const OID& location, const OID& name) {
    const OID object = OID::Create();
    const OID instances = QEN.Get(ix::scenes).Get(ix::cur).Get(ix::instances);
    DB::child(instances, location);
    instances.Get(location).Set(name, object);
    return object;
}

// The script loads into the object already bound to the name, or into one defined here when there
// is none.
void Instance::loadIn(const OID& location, const OID& name, const char* file) {
    OID id = section(location).Get(name);
    if (id == tulve::Null) id = defineIn(location, name);
    cout << DBG << "Loading instance '" << name << "' from '" << file << "'\n";
    loadScript(id, file);
}

} // namespace qen
