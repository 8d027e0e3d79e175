// Something placed in a scene. The database object is its identity and holds the
// attributes scripts set; the engine object caches behaviour and derived state.
#pragma once

#include <cstdint>

#include "objectdb/object.h"
#include "bounds.h"
#include "objectdb/oid.h"
#include "quaternion.h"
#include "registry.h"
#include "vector2d.h"
#include "vector3d.h"

namespace qen {

class Scene;

class Instance : public tulve::Triggerable {
public:
    // Keys of the notifier object that follow the instance's own attributes.
    static const int NOTIFY_X = 1000;      // x, y, z, pitch, yaw, roll: 1000 to 1005
    static const int NOTIFY_PITCH = 1003;  // from here to roll the rotation is rebuilt
    static const int NOTIFY_RADIUS = 1006; // radius

    explicit Instance(const tulve::OID& object);
    ~Instance() override;

    // Kinds with handlers of their own call this first, then handle their own keys.
    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;
    virtual void draw() {}
    virtual void update() {}
    // Kinds (or instances) that blend; a scene draws them after all the others, farthest from
    // the camera first, so that what stands behind them is already there.
    virtual bool blended() const { return false; }

    const tulve::OID& getID() const { return m_id; }
    tulve::OID get(const tulve::OID& key) const { return m_id.Get(key); }
    void set(const tulve::OID& key, const tulve::OID& value) const { m_id.Set(key, value); }
    // The bounding volume: 0 sphere, 1 box, anything else none.
    void mode(int value) const;
    void solid(bool value) const;

    Vector3D position() const;
    // The position as the instance's handlers last saw x, y and z change: what it is drawn at,
    // with no look-up. It equals position() whenever no store operation is under way.
    const Vector3D& followedPosition() const { return m_position; }
    void position(const Vector3D& p) const;
    // z becomes the integer 0.
    void position(const Vector2D& p) const;
    void move(const Vector3D& d) const;
    void move(const Vector2D& d) const;
    // Moves by d given in the instance's own frame.
    void moveRel(const Vector3D& d) const;
    void moveRel(const Vector2D& d) const;

    // (pitch, yaw, roll, 1).
    Vector3D angle() const;
    // Sets pitch, yaw and roll; the rotation follows them, however they are set.
    void angle(const Vector3D& a);
    void angle(float roll);
    void rotate(const Vector3D& d);
    // Pitch and yaw become 0.
    void rotate(float roll);
    const Quaternion& quat() const { return m_rotation; }
    // Replaces the rotation without touching the angle attributes; it holds until they change.
    void quat(const Quaternion& q) { m_rotation = q; }

    // The centre of the bounding sphere in the world.
    Vector3D centre() const;
    // The radius attribute, 0 when absent.
    float radius() const;
    // The octree node that lists the instance, 0 for none.
    uint32_t key() const { return m_key; }
    // Set when the location changed since the scene last placed the instance.
    bool moved() const { return m_moved != 0; }

    static tulve::OID s_map;
    static void initialise();
    static void finalise() { destroyAll(); }
    static void destroyAll();

    // QEN.scenes.cur.instances.<section of T>.<name>, Null when any step is missing.
    template <typename T>
    static tulve::OID lookup(const tulve::OID& name) {
        return section(T::location()).Get(name);
    }
    // The engine object of a named instance; an undefined name warns and falls back to default.
    template <typename T>
    static T* get(const tulve::OID& name) {
        return Registry<Instance>::as<T>(getIn(T::location(), name, &make<T>));
    }
    template <typename T>
    static T* convert(const tulve::OID& object) {
        return Registry<Instance>::as<T>(convertIn(T::location(), object, &make<T>));
    }
    // An instance on a new object that no section lists.
    template <typename T>
    static T* create() {
        return convert<T>(createObject());
    }
    // A new object entered in the current scene's section of T under name.
    template <typename T>
    static tulve::OID define(const tulve::OID& name) {
        return defineIn(T::location(), name);
    }
    // Runs a script file on the named instance's object (defined first when missing).
    template <typename T>
    static T* load(const tulve::OID& name, const char* file) {
        loadIn(T::location(), name, file);
        return get<T>(name);
    }

protected:
    // Kinds call this after changing m_centre, m_radius, m_min or m_max: the scene files the
    // instance again, so that collision queries see the new volume.
    void volumeChanged() { markMoved(); }

    const tulve::OID m_id;
    Quaternion m_rotation;
    Vector3D m_centre; // relative to the position, in the instance's own frame
    float m_radius = 0;
    Vector3D m_max; // the box corners relative to the position; never rotated
    Vector3D m_min;
    uint32_t m_key = 0;
    Scene* m_scene = nullptr; // the scene whose octree node m_key is, while m_key is not 0
    uint8_t m_moved = 0;
    Bounds m_reach; // around both volumes where the scene last filed the instance

private:
    friend class Scene;
    // Flags the instance for filing again and marks its octree cell, so that the scene's next
    // update visits that cell and no other.
    void markMoved();
    Vector3D m_position;

    using Maker = Registry<Instance>::Maker;

    template <typename T>
    static Instance* make(const tulve::OID& object) {
        return new T(object);
    }
    static tulve::OID section(const tulve::OID& location);
    static Instance* getIn(const tulve::OID& location, const tulve::OID& name, Maker make);
    static Instance* convertIn(const tulve::OID& location, const tulve::OID& object, Maker make);
    static tulve::OID createObject();
    static tulve::OID defineIn(const tulve::OID& location, const tulve::OID& name);
    static void loadIn(const tulve::OID& location, const tulve::OID& name, const char* file);
};

} // namespace qen
