// Points of view: up to eight cameras, each with its attributes in QEN.cameras.<slot>. Every
// frame the main loop applies each active camera (viewport, projection, view, sky box) and
// draws the game once for it, which gives split or picture-in-picture views.
#pragma once

#include "objectdb/object.h"
#include "src/world/quaternion.h"
#include "src/world/vector3d.h"

namespace qen {

class Camera : public tulve::Triggerable {
public:
    static const int MAX_CAMERAS = 8;

    static void initialise();
    static void finalise();
    static int number() { return s_number; }
    // The camera in slot 0.
    static Camera* camera() { return camera(0); }
    // Made when missing; a slot at or beyond the count raises QEN.cameras.number to include it.
    static Camera* camera(int slot);
    // None for a slot whose camera is being constructed (a re-entered call).
    static Camera* create(int slot);
    // The camera applied last (during drawing, the one being applied); none before any.
    static Camera* applied() { return s_camera[s_current]; }

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;

    // Viewport, projection and view for this camera; draws the sky box around it.
    void apply();
    // The projection, from fov, near, far and the viewport's aspect ratio.
    void update();

    Vector3D position() const;
    void position(const Vector3D& p) const;
    void move(const Vector3D& d) const;
    // (pitch, yaw, roll, 1); the rotation follows the attributes through the handler.
    Vector3D angle() const;
    void angle(const Vector3D& a) const;
    void rotate(const Vector3D& d) const;
    const Quaternion& quat() const { return m_rotation; }
    void quat(const Quaternion& q) { m_rotation = q; }
    float fov() const;
    float nearclip() const;
    float farclip() const;
    void fov(float f) const;
    void nearclip(float f) const;
    void farclip(float f) const;
    // The viewport as fractions of the window, top and bottom from its top edge.
    void target(float l, float r, float t, float b) const;
    // Turns to face p (roll 0).
    void lookat(const Vector3D& p) const;
    // Moves by d in the camera's own frame; forward along the view is positive d.z.
    void moveRel(const Vector3D& d) const;
    // Moves on the ground plane by the length of (d.x, d.z) in the direction the camera gives it.
    void moveRelXZ(const Vector3D& d) const;

    int index() const { return m_index; }
    // The viewport's size in pixels, for drawing in screen space.
    int pixelWidth() const { return m_pixelWidth; }
    int pixelHeight() const { return m_pixelHeight; }

private:
    explicit Camera(int slot);
    tulve::OID object() const;
    float number(const tulve::OID& key) const;
    void setNumber(const tulve::OID& key, float value) const;
    void rebuildRotation();
    void pixelSize();
    // The direction d gets in the world: the conjugate's rotation of (d.x, d.y, -d.z).
    Vector3D inWorld(const Vector3D& d) const;
    static void countChanged(const tulve::OID& value);
    static void fillDefaults(int slot);

    Quaternion m_rotation;
    bool m_ready = false;
    int m_index;
    int m_pixelWidth = 0;
    int m_pixelHeight = 0;

    static Camera* s_camera[MAX_CAMERAS];
    static int s_number;
    static int s_current;
    static bool s_init;
    static bool s_making[MAX_CAMERAS]; // slots whose camera is being constructed
};

} // namespace qen
