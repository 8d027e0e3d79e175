/*
 * Keeps up to eight cameras whose state lives in the object database under QEN.cameras.<slot>; a
 * Camera holds only derived values, its rotation quaternion and viewport size in pixels. Each
 * camera watches its attributes, the window size and the camera count, and OnTrigger dispatches by
 * watch key to recompute the projection, rotation, pixel size or the set of cameras. The statics
 * own the slot table: initialise builds cameras from the stored count, camera and create make
 * missing ones, finalise deletes them. apply sets viewport, projection, view and listener
 * position.
 */
#include "camera.h"

#include <AL/al.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "src/world/matrix.h"
#include "objectdb/definition.h"
#include "src/world/registry.h"
#include "skybox.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/window/window.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

// A null slot means its camera is not made; s_init keeps count changes from making cameras until
// initialise has finished.
Camera* Camera::s_camera[MAX_CAMERAS] = {};
int Camera::s_number = 0;
int Camera::s_current = 0;
bool Camera::s_init = false;
bool Camera::s_making[MAX_CAMERAS] = {};

namespace {

// Keys of the notifier object, each following one attribute.
enum Follower { FOV = 0, NEAR = 1, FAR = 2, WIDTH = 3, HEIGHT = 4, PITCH = 5, ROLL = 7, NUMBER = 8, TOP = 9, RIGHT = 12 };

// Movements whose input, or whose ground-plane projection, is shorter than this are ignored by
// moveRelXZ.
const float SMALL = 0.00001f;
// The count that number changes may reach (one less than the slots, as the engine always had it).
const int MAX_CHANGED_NUMBER = 7;

OID cameras() { return QEN.Get(ix::cameras); }

} // namespace

Camera::Camera(int slot) : m_index(slot) {
    // The slot is taken before the watches go in: installing them may run the count change,
    // which would otherwise make a camera for this slot again.
    s_camera[slot] = this;
    const OID self(slot);
    const struct {
        Follower key;
        tulve::Definition path;
    } followers[] = {
        {FOV, QEN(ix::cameras)(self)(ix::fov)},
        {NEAR, QEN(ix::cameras)(self)(ix::near)},
        {FAR, QEN(ix::cameras)(self)(ix::far)},
        {WIDTH, QEN(ix::window)(ix::width)},
        {HEIGHT, QEN(ix::window)(ix::height)},
        {PITCH, QEN(ix::cameras)(self)(ix::pitch)},
        {Follower(PITCH + 1), QEN(ix::cameras)(self)(ix::yaw)},
        {ROLL, QEN(ix::cameras)(self)(ix::roll)},
        {NUMBER, QEN(ix::cameras)(ix::number)},
        {TOP, QEN(ix::cameras)(self)(ix::top)},
        {Follower(TOP + 1), QEN(ix::cameras)(self)(ix::left)},
        {Follower(TOP + 2), QEN(ix::cameras)(self)(ix::bottom)},
        {RIGHT, QEN(ix::cameras)(self)(ix::right)},
    };
    // The key numbers matter, because OnTrigger dispatches by ranges: 0..4 projection inputs, 5..7
    // angles (yaw is 6), 8 the count, 9..12 the viewport edges (left 10, bottom 11).
    for (const auto& f : followers) m_oid.Define(OID(static_cast<int>(f.key)), new tulve::Definition(f.path));
}

// Statics ------------------------------------------------------------------

void Camera::initialise() {
    for (Camera*& c : s_camera) c = nullptr;
    s_number = 0;
    s_current = 0;
    // A fresh database gets a cameras object with one camera and number 1; s_init is still false,
    // so the number write makes no cameras through countChanged.
    if (cameras() == tulve::Null) {
        QEN.Set(ix::cameras, OID::Create());
        create(0);
        s_number = 1;
        cameras().Set(ix::number, OID(1));
    } else {
        const int wanted = static_cast<int>(cameras().Get(ix::number));
        // The stored count is clamped to 1..8, so 0 gives 1 and 12 gives 8. The number is
        // rewritten after each camera so it covers those made so far.
        const int count = wanted < 1 ? 1 : (wanted > MAX_CAMERAS ? MAX_CAMERAS : wanted);
        for (int slot = 0; slot < count; ++slot) {
            create(slot);
            s_number = slot + 1;
            cameras().Set(ix::number, OID(s_number));
        }
    }
    s_init = true;
}

void Camera::finalise() {
    for (Camera*& c : s_camera) {
        delete c;
        c = nullptr;
    }
    s_number = 0;
    // Count changes arriving after this are ignored until the next initialise.
    s_init = false;
}

Camera* Camera::camera(int slot) {
    if (slot < 0 || slot >= MAX_CAMERAS) return nullptr;
    Camera* made = s_camera[slot] ? s_camera[slot] : create(slot);
    // Asking for slot 3 while number is 2 makes camera 3 and sets number to 4. That write can
    // reach countChanged, which makes any of slots 0..3 still missing.
    if (slot >= s_number) cameras().Set(ix::number, OID(slot + 1));
    return made;
}

Camera* Camera::create(int slot) {
    // Constructing a camera runs queued transactions, whose count changes come back here for
    // the slot being made: that slot is already on its way.
    if (slot < 0 || slot >= MAX_CAMERAS || s_making[slot]) return nullptr;
    cout << DEV << "Creating camera " << slot << "\n";
    // On a camera that already exists, create only refills defaults and redoes its projection.
    if (!s_camera[slot]) {
        s_making[slot] = true;
        new Camera(slot);
        s_making[slot] = false;
    }
    Camera* made = s_camera[slot];
    fillDefaults(slot);
    // OnTrigger lets projection updates through only once this is set, after the attributes have
    // their defaults.
    made->m_ready = true;
    made->update();
    return made;
}

// A slot's object is made when missing, and each Null attribute gets its default, so that a
// script may give only some of them.
void Camera::fillDefaults(int slot) {
    const OID self(slot);
    const OID object = DB::child(cameras(), self);
    const struct {
        OID key;
        double value;
    } defaults[] = {
        {ix::x, 0},    {ix::y, 0},   {ix::z, 0},   {ix::pitch, 0}, {ix::yaw, 0},   {ix::roll, 0},   {ix::fov, 90},
        {ix::near, 1}, {ix::far, 64}, {ix::top, 0}, {ix::left, 0},  {ix::right, 1}, {ix::bottom, 1},
    };
    // Only Null attributes are set, so script values survive. The defaults give fov 90, clipping
    // 1..64 and the whole window as viewport.
    for (const auto& d : defaults) DB::setDefault(object, d.key, OID(d.value));
}

// Above the slots, a count is cut to 7 (never 8) when it is changed after start-up.
void Camera::countChanged(const OID& value) {
    if (!s_init) return;
    const int n = static_cast<int>(value);
    // For example, 5 stays 5, while 8 or 20 give 7. A count below 1 makes no cameras, and cameras
    // beyond the count are never deleted here.
    s_number = n < MAX_CAMERAS ? n : MAX_CHANGED_NUMBER;
    for (int slot = 0; slot < s_number; ++slot) {
        if (!s_camera[slot]) create(slot);
    }
}

// Handler ------------------------------------------------------------------

void Camera::OnTrigger(const OID&, const OID& key, const OID&, const OID& newValue) {
    const int k = static_cast<int>(key);
    if (k >= FOV && k <= HEIGHT) {
        if (m_ready) update();
        if (k >= WIDTH) pixelSize(); // the pixel size follows the window too
    } else if (k >= PITCH && k <= ROLL) {
        // Any of pitch, yaw or roll rebuilds the quaternion from all three.
        rebuildRotation();
    } else if (k == NUMBER) {
        countChanged(newValue);
    } else if (k >= TOP && k <= RIGHT) {
        pixelSize();
    }
}

OID Camera::object() const { return cameras().Get(OID(m_index)); }

float Camera::number(const OID& key) const { return static_cast<float>(object().Get(key)); }

void Camera::setNumber(const OID& key, float value) const { object().Set(key, OID(value)); }

void Camera::rebuildRotation() {
    const Vector3D a = angle();
    m_rotation = Quaternion::fromAngles(a.x, a.y, a.z);
}

void Camera::pixelSize() {
    OID v[4];
    // v comes back in the order asked: left, right, top, bottom. Left 0.5 and right 1 on an
    // 800-wide window give 400 pixels.
    readAttributes(object(), {ix::left, ix::right, ix::top, ix::bottom}, v);
    const float left = static_cast<float>(v[0]), right = static_cast<float>(v[1]);
    const float top = static_cast<float>(v[2]), bottom = static_cast<float>(v[3]);
    m_pixelWidth = static_cast<int>((right - left) * GameWindow::width());
    m_pixelHeight = static_cast<int>((bottom - top) * GameWindow::height());
}

// Drawing ------------------------------------------------------------------

void Camera::update() {
    OID v[4];
    readAttributes(object(), {ix::left, ix::right, ix::top, ix::bottom}, v);
    const float across = static_cast<float>(v[1]) - static_cast<float>(v[0]);
    const float down = static_cast<float>(v[3]) - static_cast<float>(v[2]);
    // The aspect is the viewport's, not the window's: the left half of an 800x600 window gives
    // (800*0.5)/(600*1), about 0.67.
    const float aspect = (GameWindow::width() * across) / (GameWindow::height() * down);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The stored fov is divided by the aspect before gluPerspective gets it: fov 90 at aspect 1.33
    // passes 67.5.
    gluPerspective(fov() / aspect, aspect, nearclip(), farclip());
    // apply's glLoadIdentity relies on modelview being selected here.
    glMatrixMode(GL_MODELVIEW);
}

void Camera::apply() {
    // Set first so that applied() reports this camera while it draws.
    s_current = m_index;
    OID v[4];
    readAttributes(object(), {ix::left, ix::right, ix::top, ix::bottom}, v);
    const float left = static_cast<float>(v[0]), right = static_cast<float>(v[1]);
    const float top = static_cast<float>(v[2]), bottom = static_cast<float>(v[3]);
    const int w = GameWindow::width(), h = GameWindow::height();
    // GL counts y up from the window's bottom while top and bottom count down from its top, hence
    // 1 - bottom: bottom 1 gives y 0.
    glViewport(static_cast<int>(left * w), static_cast<int>((1 - bottom) * h), static_cast<int>((right - left) * w),
               static_cast<int>((bottom - top) * h));
    update();
    glLoadIdentity();
    // Only depth is cleared, so views drawn earlier in the frame stay visible around a smaller
    // viewport.
    glClear(GL_DEPTH_BUFFER_BIT);
    Matrix rotation;
    m_rotation.createMatrix(rotation);
    glMultMatrixf(rotation.data());
    SkyBox::draw(); // the view holds the rotation only, so the cube turns but never moves away
    const Vector3D p = position();
    glTranslatef(-p.x, -p.y, -p.z);
    alListener3f(AL_POSITION, p.x, p.y, p.z); // the camera hears; orientation and velocity keep their defaults
}

// Placement ----------------------------------------------------------------

Vector3D Camera::position() const { return readVector(object(), ix::x, ix::y, ix::z); }

void Camera::position(const Vector3D& p) const { writeVector(object(), ix::x, ix::y, ix::z, p); }

void Camera::move(const Vector3D& d) const { position(position() + d); }

Vector3D Camera::angle() const { return readVector(object(), ix::pitch, ix::yaw, ix::roll); }

void Camera::angle(const Vector3D& a) const { writeVector(object(), ix::pitch, ix::yaw, ix::roll, a); }

// The new angles are written back, and the angle watches then rebuild the quaternion.
void Camera::rotate(const Vector3D& d) const { angle(angle() + d); }

float Camera::fov() const { return number(ix::fov); }

float Camera::nearclip() const { return number(ix::near); }

float Camera::farclip() const { return number(ix::far); }

void Camera::fov(float f) const { setNumber(ix::fov, f); }

void Camera::nearclip(float f) const { setNumber(ix::near, f); }

void Camera::farclip(float f) const { setNumber(ix::far, f); }

void Camera::target(float l, float r, float t, float b) const {
    setNumber(ix::left, l);
    setNumber(ix::right, r);
    setNumber(ix::top, t);
    setNumber(ix::bottom, b);
}

void Camera::lookat(const Vector3D& p) const {
    const Vector3D d = (p - position()).normalise();
    // Yaw 0 faces -z: a target along -z gives atan2(-1, 0) + pi/2 = 0, one along +x gives pi/2.
    // Pitch is negative when looking up.
    const float yaw = std::atan2(d.z, d.x) + static_cast<float>(M_PI) / 2;
    const float pitch = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
    angle(Vector3D(pitch, yaw, 0));
}

Vector3D Camera::inWorld(const Vector3D& d) const {
    return Vector3D(0, 0, 0).translate(m_rotation, Vector3D(d.x, d.y, -d.z));
}

void Camera::moveRel(const Vector3D& d) const { move(inWorld(d)); }

void Camera::moveRelXZ(const Vector3D& d) const {
    if (std::fabs(d.x) < SMALL && std::fabs(d.z) < SMALL) return;
    Vector3D v = inWorld(d);
    v.y = 0;
    const float length = v.length();
    // Looking straight up or down leaves no horizontal direction, so nothing moves.
    if (length < SMALL) return;
    // Rescaled so that ground distance equals the length of (d.x, d.z) whatever the pitch: d = (0,
    // 0, 1) tilted 60 degrees down projects to 0.5 and is scaled back to 1.
    move(v * (std::sqrt(d.x * d.x + d.z * d.z) / length));
}

} // namespace qen
