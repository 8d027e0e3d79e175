#include "iparticlesrc.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "objectdb/definition.h"
#include "particles.h"
#include "src/core/clock.h"
#include "overlay.h"
#include "src/render/camera.h"
#include "src/world/colours.h"
#include "src/world/lighting.h"
#include "src/world/matrix.h"
#include "src/world/registry.h"
#include "texture.h"

using tulve::OID;

namespace qen {

namespace {

// Key of the notifier object that follows enabled.
const int ENABLED = 0;
const float UNENDING_LIFE = 1000000.0f;
// Particles due are counted in a 64-bit integer; no rate takes the count past this.
const double MAX_DUE = 1e18;

// The billboard rotation, rebuilt by every draw in the world before its particles use it.
Matrix s_matrix;
// The height of the viewport screen particles are drawn in, read once per draw.
int s_screenHeight = 0;

// base moved by up to variation either way, in steps of a five-hundredth of the variation.
float vary(float base, float variation) {
    const float r = static_cast<float>(std::rand() % 1000 - 500) / 500.0f;
    return base + r * variation;
}

// One random number per component, x first.
Vector3D vary(const Vector3D& base, const Vector3D& variation) {
    Vector3D v;
    v.x = vary(base.x, variation.x);
    v.y = vary(base.y, variation.y);
    v.z = vary(base.z, variation.z);
    return v;
}

// One random number per component, r first.
Colour vary(const Colour& base, const Colour& variation) {
    Colour c;
    c.r = vary(base.r, variation.r);
    c.g = vary(base.g, variation.g);
    c.b = vary(base.b, variation.b);
    c.a = vary(base.a, variation.a);
    return c;
}

Vector3D readVector(const OID& object) { return qen::readVector(object, ix::x, ix::y, ix::z); }

// One frame's step in seconds; none before the clock has measured a frame.
float step() {
    const float fps = Clock::getFPS();
    return fps > 0 ? 1.0f / fps : 0.0f;
}

float mix(float from, float to, float t) { return from + (to - from) * t; }

Colour mix(const Colour& from, const Colour& to, float t) {
    return {mix(from.r, to.r, t), mix(from.g, to.g, t), mix(from.b, to.b, t), mix(from.a, to.a, t)};
}

void quad(float s) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(s, -s, 0);
    glTexCoord2f(0, 1);
    glVertex3f(s, s, 0);
    glTexCoord2f(1, 1);
    glVertex3f(-s, s, 0);
    glTexCoord2f(1, 0);
    glVertex3f(-s, -s, 0);
    glEnd();
}

} // namespace

IParticleSrc::IParticleSrc(const OID& object)
    : Instance(object), m_created(static_cast<float>(Clock::getTime())) {
    if (get(ix::life) == tulve::Null) set(ix::life, OID(UNENDING_LIFE));
    // Installing the definition evaluates it: a source already enabled starts its life now.
    m_oid.Define(OID(ENABLED), new tulve::Definition(m_id(ix::enabled)));
}

IParticleSrc::~IParticleSrc() {
    for (SParticle*& p : m_ring) {
        delete p;
        p = nullptr;
    }
}

void IParticleSrc::OnTrigger(const OID& object, const OID& key, const OID& oldValue, const OID& newValue) {
    Instance::OnTrigger(object, key, oldValue, newValue);
    if (key.isInt() && key.toInt() == ENABLED) changeEnabled(object, oldValue, newValue);
}

void IParticleSrc::changeEnabled(const OID&, const OID&, const OID& newValue) {
    if (newValue.toBool()) m_enableTime = Clock::getTime();
}

Particles* IParticleSrc::particles() const { return Resource::convert<Particles>(get(ix::particles)); }

bool IParticleSrc::world() const { return get(ix::world).toBool(); }

int IParticleSrc::liveCount() const {
    return static_cast<int>(std::count_if(std::begin(m_ring), std::end(m_ring), [](const SParticle* p) { return p; }));
}

// Life ----------------------------------------------------------------------

void IParticleSrc::update() {
    // Written only by a source that is on, so an idle source writes nothing each frame.
    const bool enabled = get(ix::enabled).toBool();
    if (enabled && m_enableTime + static_cast<float>(get(ix::life)) < Clock::getTime()) {
        set(ix::enabled, tulve::False);
    }
    if (get(ix::enabled).toBool()) {
        const int64_t total = due();
        emit(total - m_emitted);
        m_emitted = total;
    }
    move();
}

// Counted from construction, not from enabling: a source enabled late catches up at once.
int64_t IParticleSrc::due() const {
    const double made = (Clock::getTime() - m_created) * static_cast<float>(get(ix::rate));
    if (std::isnan(made)) return m_emitted;
    return static_cast<int64_t>(std::clamp(made, -MAX_DUE, MAX_DUE));
}

// Of more than a ring's worth only the last RING would survive, so the cursor skips the rest.
void IParticleSrc::emit(int64_t count) {
    if (count <= 0) return;
    Particles* system = particles();
    if (!system) return;
    if (count > RING) {
        m_cursor = static_cast<int>((m_cursor + (count - RING)) % RING);
        count = RING;
    }
    const Vector3D spread = readVector(get(ix::positionvar));
    // Particles leave in the source's own frame: its rotation turns their spread and motion.
    Matrix turn;
    quat().createMatrix(turn);
    for (int64_t i = 0; i < count; ++i) {
        if (!emitOne(*system, spread, turn)) return;
    }
}

bool IParticleSrc::emitOne(Particles& system, const Vector3D& spread, const Matrix& turn) {
    Particle* definition = system.random();
    if (!definition) return false;
    SParticle*& p = m_ring[m_cursor];
    if (!p) p = new SParticle;
    m_cursor = (m_cursor + 1) % RING;
    const OID d = definition->getID();
    p->definition = d;
    p->position = position() + turn * vary(Vector3D(0, 0, 0), spread);
    p->velocity = turn * vary(readVector(d.Get(ix::velocity)), readVector(d.Get(ix::velocityvar)));
    p->acceleration = turn * vary(readVector(d.Get(ix::acceleration)), readVector(d.Get(ix::accelerationvar)));
    p->startColour = vary(readColour(d.Get(ix::startcolour)), readColour(d.Get(ix::startcolourvar)));
    p->endColour = vary(readColour(d.Get(ix::endcolour)), definition->endColourVar());
    enum { LIFE, STARTSIZE, ENDSIZE, GROWTH, FADE, RESISTANCE, COUNT };
    OID n[2 * COUNT];
    // Two transactions: one holds at most six values.
    readAttributes(d, {ix::life, ix::lifevar, ix::startsize, ix::startsizevar, ix::endsize, ix::endsizevar}, n);
    readAttributes(d, {ix::growth, ix::growthvar, ix::fade, ix::fadevar, ix::resistance, ix::resistancevar},
                   n + 2 * GROWTH);
    const auto varied = [&n](int k) { return vary(static_cast<float>(n[2 * k]), static_cast<float>(n[2 * k + 1])); };
    p->life = varied(LIFE);
    p->startSize = varied(STARTSIZE);
    p->endSize = varied(ENDSIZE);
    p->growth = varied(GROWTH);
    p->fade = vary(static_cast<float>(n[2 * FADE]), definition->fadeVar());
    p->resistance = varied(RESISTANCE);
    p->birth = static_cast<float>(Clock::getTime());
    return true;
}

// A particle whose life is over goes in the step that finds it so, newly born ones included.
void IParticleSrc::move() {
    const double now = Clock::getTime();
    for (SParticle*& p : m_ring) {
        if (!p) continue;
        p->position += p->velocity * step();
        p->velocity += p->acceleration * step();
        p->velocity += p->velocity * static_cast<float>(-Clock::frameTime() * p->resistance);
        if (p->birth + p->life <= now) {
            delete p;
            p = nullptr;
        }
    }
}

// Drawing --------------------------------------------------------------------

void IParticleSrc::draw() {
    const Lighting::Unlit unlit;
    glDepthMask(GL_FALSE);
    const bool inWorld = world();
    if (inWorld) {
        glPushMatrix();
        s_matrix.identity();
        // Undoes the camera's rotation, so the squares face it.
        if (const Camera* camera = Camera::applied()) camera->quat().conjugate().createMatrix(s_matrix);
    } else {
        // Pixels of the viewport being drawn, as text and screen sprites have them.
        const ViewportSize viewport = viewportSize();
        s_screenHeight = viewport.height;
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, viewport.width, 0, viewport.height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glRasterPos2f(0, 0);
    }
    for (const SParticle* p : m_ring) {
        if (p) drawParticle(p, inWorld);
    }
    if (!inWorld) {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    glPopMatrix();
    glColor4f(1, 1, 1, 1);
    glDepthMask(GL_TRUE);
}

void IParticleSrc::drawParticle(const SParticle* p, bool inWorld) const {
    glPushMatrix();
    if (inWorld) {
        glTranslatef(p->position.x, p->position.y, p->position.z);
        glMultMatrixf(s_matrix.data());
    } else {
        glTranslated(p->position.x, s_screenHeight - p->position.y, 0);
    }
    const float age = static_cast<float>(Clock::getTime() - p->birth);
    const Colour c = p->fade > age ? mix(p->startColour, p->endColour, age / p->fade) : p->endColour;
    glColor4f(c.r, c.g, c.b, c.a);
    const float size = p->growth > age ? mix(p->startSize, p->endSize, age / p->growth) : p->endSize;
    Texture* texture = Resource::convert<Texture>(p->definition.Get(ix::texture));
    if (texture) texture->bind(0);
    quad(size);
    if (texture) texture->unbind();
    glPopMatrix();
}

} // namespace qen
