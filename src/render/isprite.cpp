#include "isprite.h"

#include <GL/gl.h>

#include <cmath>

#include "objectdb/definition.h"
#include "overlay.h"
#include "sprite.h"
#include "src/core/clock.h"
#include "src/render/camera.h"
#include "src/world/colours.h"
#include "src/world/lighting.h"
#include "src/world/matrix.h"
#include "src/world/registry.h"
#include "texture.h"

using tulve::OID;

namespace qen {

namespace {

// Keys of the notifier object.
enum Follower { WORLD = 0, SHEET = 1, FRAME = 2, COLUMNS = 3, ROWS = 4 };

const double DEGREES = 180.0 / M_PI;
// Sizes at or below this in make2D mean "the texture's".
const float NO_SIZE = 0.0000001f;

// A count of a sheet, at least 1 whatever a script wrote since the sheet was made.
int count(const Sprite& sheet, const OID& key) {
    const int n = sheet.getID().Get(key).toInt();
    return n < 1 ? 1 : n;
}

void multiply(const Quaternion& q) {
    Matrix m;
    q.createMatrix(m);
    glMultMatrixf(m.data());
}

} // namespace

ISprite::ISprite(const OID& object) : Instance(object) {
    if (get(ix::world) == tulve::Null) set(ix::world, tulve::True);
    const struct {
        Follower key;
        tulve::Definition* definition;
    } followers[] = {
        {WORLD, new tulve::Definition(m_id(ix::world))},
        {SHEET, new tulve::Definition(m_id(ix::sprite))},
        {FRAME, new tulve::Definition(m_id(ix::frame))},
        {COLUMNS, new tulve::Definition(m_id(ix::sprite)(ix::columns))},
        {ROWS, new tulve::Definition(m_id(ix::sprite)(ix::rows))},
    };
    // Installing a definition evaluates it: a screen sprite with a sheet gets its size at once.
    for (const auto& f : followers) m_oid.Define(OID(static_cast<int>(f.key)), f.definition);
}

void ISprite::OnTrigger(const OID& object, const OID& key, const OID& oldValue, const OID& newValue) {
    Instance::OnTrigger(object, key, oldValue, newValue);
    if (!key.isInt()) return;
    const int k = key.toInt();
    if (k == WORLD || k == SHEET) changeWorld();
    if (k == FRAME || k == COLUMNS || k == ROWS) changed();
}

Sprite* ISprite::sheet() const { return Resource::convert<Sprite>(get(ix::sprite)); }

bool ISprite::world() const { return get(ix::world).toBool(); }

void ISprite::changeWorld() {
    if (world() || get(ix::sprite) == tulve::Null) return;
    Sprite* drawn = sheet();
    Texture* texture = drawn ? drawn->texture() : nullptr;
    if (!texture) return;
    texture->load(); // for its pixel size
    if (get(ix::width) == tulve::Null) set(ix::width, OID(static_cast<float>(texture->width())));
    if (get(ix::height) == tulve::Null) set(ix::height, OID(static_cast<float>(texture->height())));
}

void ISprite::make2D(Sprite* drawn, float x, float y, float w, float h) {
    set(ix::sprite, drawn ? drawn->getID() : tulve::Null);
    position(Vector3D(x, y, 0));
    set(ix::world, tulve::False);
    Texture* texture = drawn ? drawn->texture() : nullptr;
    const float textureWidth = texture ? static_cast<float>(texture->width()) : 0;
    const float textureHeight = texture ? static_cast<float>(texture->height()) : 0;
    set(ix::width, OID(w > NO_SIZE ? w : textureWidth));
    set(ix::height, OID(h > NO_SIZE ? h : textureHeight));
}

// The clock restarts at each change of frame, so time beyond a whole frame is dropped. A step
// past the last frame wraps around fully, so the frame always lies on the sheet.
void ISprite::update() {
    const float now = static_cast<float>(Clock::getTime());
    const int current = get(ix::frame).toInt();
    const float fps = static_cast<float>(get(ix::fps));
    int next = static_cast<int>(fps * (now - m_lastFrameTime) + static_cast<float>(current));
    const Sprite* drawn = sheet();
    if (!drawn) return;
    const int frames = count(*drawn, ix::frames);
    if (next >= frames || next < 0) next = (next % frames + frames) % frames;
    if (next == current) return; // the elapsed time keeps adding up
    set(ix::frame, OID(next));
    m_lastFrameTime = now;
}

void ISprite::frameRectangle(const Sprite& drawn) {
    const int columns = count(drawn, ix::columns);
    const int frame = get(ix::frame).toInt();
    m_changed = 0;
    m_du = 1.0f / static_cast<float>(columns);
    m_dv = 1.0f / static_cast<float>(count(drawn, ix::rows));
    m_u = static_cast<float>(frame % columns) * m_du;
    m_v = static_cast<float>(frame / columns) * m_dv;
}

void ISprite::enter(bool screen, const Sprite* drawn) const {
    const Vector3D p = position();
    if (screen) {
        // Pixels of the viewport that is being drawn: the camera's, or the whole window's for
        // what is drawn over every camera.
        const ViewportSize viewport = viewportSize();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, viewport.width, 0, viewport.height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glRasterPos2f(0, 0);
        glTranslated(p.x, viewport.height - p.y, p.z);
        glRotatef(static_cast<float>(static_cast<float>(get(ix::roll)) * DEGREES), 0, 0, 1);
        return;
    }
    glPushMatrix();
    glTranslatef(p.x, p.y, p.z);
    if (!drawn || drawn->getID().Get(ix::billboard).toBool()) {
        // Undoes the camera's rotation, so the rectangle faces it.
        if (const Camera* camera = Camera::applied()) multiply(camera->quat().conjugate());
        // Facing the camera, it turns only in the picture's plane.
        glRotatef(static_cast<float>(static_cast<float>(get(ix::roll)) * DEGREES), 0, 0, 1);
    } else {
        glDisable(GL_CULL_FACE); // both faces show
        multiply(quat());
    }
}

void ISprite::leave(bool screen) const {
    if (screen) {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    glPopMatrix();
    if (!screen) glEnable(GL_CULL_FACE);
}

void ISprite::quad(bool fliph, bool flipv) const {
    OID size[2];
    readAttributes(m_id, {ix::width, ix::height}, size);
    const float hw = static_cast<float>(size[0]) * 0.5f, hh = static_cast<float>(size[1]) * 0.5f;
    float left = m_u, right = m_u + m_du, bottom = m_v, top = m_v + m_dv;
    if (fliph) std::swap(left, right);
    if (flipv) std::swap(bottom, top);
    glBegin(GL_QUADS);
    glTexCoord2f(right, bottom);
    glVertex3f(hw, -hh, 0);
    glTexCoord2f(right, top);
    glVertex3f(hw, hh, 0);
    glTexCoord2f(left, top);
    glVertex3f(-hw, hh, 0);
    glTexCoord2f(left, bottom);
    glVertex3f(-hw, -hh, 0);
    glEnd();
}

void ISprite::draw() {
    const Lighting::Unlit unlit;
    glDepthMask(GL_FALSE);
    Sprite* drawn = sheet();
    const bool screen = !world();
    enter(screen, drawn);
    Texture* texture = drawn ? drawn->texture() : nullptr;
    bool fliph = false, flipv = false;
    if (drawn) {
        if (texture) texture->bind(0);
        fliph = drawn->getID().Get(ix::fliph).toBool();
        flipv = drawn->getID().Get(ix::flipv).toBool();
        if (m_changed) frameRectangle(*drawn);
    }
    const OID tint = get(ix::tint);
    if (tint != tulve::Null) {
        const Colour c = readColour(tint);
        glColor4f(c.r, c.g, c.b, c.a);
    }
    quad(fliph, flipv);
    leave(screen);
    if (texture) texture->unbind();
    glDepthMask(GL_TRUE);
}

} // namespace qen
