#include "imodel.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "bone.h"
#include "boneanimation.h"
#include "mesh.h"
#include "model.h"
#include "objectdb/definition.h"
#include "src/core/db.h"
#include "src/core/clock.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/render/material.h"
#include "src/render/shader.h"
#include "src/world/registry.h"

using tulve::Null;
using tulve::OID;

namespace qen {

namespace {

// Keys of the notifier object.
enum Follower { ANIMATION = 0, FPS = 1, SX = 2, SY = 3, SZ = 4, MODEL = 5, SOLID = 6, MODE = 7 };

// Below this sin θ two rotation keys are too close for the spherical weights.
const float SLERP_LIMIT = 0.001f;
const int VERTEX_STRIDE = sizeof(Vertex);

float number(const OID& object, const OID& key) { return static_cast<float>(object.Get(key)); }

Vector3D multiply(const Vector3D& a, const Vector3D& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// Where frame lies between two keys, 0 at the first; 0 when both are the same key.
template <typename Key>
float between(const Key& last, const Key& next, float frame) {
    if (&last == &next) return 0;
    return (frame - static_cast<float>(last.frame)) / static_cast<float>(next.frame - last.frame);
}

// The spherical blend of two rotations, neither normalised nor sign-corrected; the linear blend
// when they are (nearly) the same.
Quaternion slerp(const Quaternion& a, const Quaternion& b, float s) {
    const float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float w1 = 1 - s, w2 = s;
    if (cosine >= -1 && cosine <= 1) {
        const float theta = std::acos(cosine);
        const float sine = std::sin(theta);
        if (sine > SLERP_LIMIT) {
            w1 = std::sin((1 - s) * theta) / sine;
            w2 = std::sin(s * theta) / sine;
        }
    }
    return {w1 * a.x + w2 * b.x, w1 * a.y + w2 * b.y, w1 * a.z + w2 * b.z, w1 * a.w + w2 * b.w};
}

// The linear blend of a track's two keys around frame; none for an empty track.
template <typename Key>
bool blend(const Key* last, const Key* next, float frame, Vector3D& out) {
    if (!last || !next) return false;
    out = last->value + (next->value - last->value) * between(*last, *next, frame);
    return true;
}

Matrix rotation(const BoneAnimation& anim, float frame) {
    Matrix r;
    const KeyFrameRot* last = anim.lastKeyR(frame);
    const KeyFrameRot* next = anim.nextKeyR(frame);
    if (!last || !next) {
        cout << ERR << "null rotation keys\n";
        return r;
    }
    slerp(last->rotation, next->rotation, between(*last, *next, frame)).createMatrix(r);
    return r;
}

Matrix scaling(const BoneAnimation& anim, float frame) {
    Matrix s;
    Vector3D v;
    if (!blend(anim.lastKeyS(frame), anim.nextKeyS(frame), frame, v)) return s;
    s[0] = v.x;
    s[5] = v.y;
    s[10] = v.z;
    return s;
}

Matrix translation(const BoneAnimation& anim, float frame) {
    Matrix t;
    Vector3D v;
    if (!blend(anim.lastKeyP(frame), anim.nextKeyP(frame), frame, v)) {
        cout << ERR << "null position keys\n";
        return t;
    }
    t[12] = v.x;
    t[13] = v.y;
    t[14] = v.z;
    return t;
}

// A direction under the matrix: its rotation and scale, without its translation.
Vector3D turned(const Matrix& m, const Vector3D& n) {
    return {m[0] * n.x + m[4] * n.y + m[8] * n.z, m[1] * n.x + m[5] * n.y + m[9] * n.z,
            m[2] * n.x + m[6] * n.y + m[10] * n.z};
}

// Blended normals are made unit length again; a zero normal stays zero.
void unitLength(Vertex& v) {
    const float length = std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
    if (length == 0) return;
    v.nx /= length;
    v.ny /= length;
    v.nz /= length;
}

void multiplyGL(const Quaternion& q) {
    Matrix m;
    q.createMatrix(m);
    glMultMatrixf(m.data());
}

} // namespace

IModel::IModel(const OID& object) : Instance(object) {
    if (number(m_id, ix::sx) == 0) scale(Vector3D(1, 1, 1));
    const OID followed[] = {ix::animation, ix::fps, ix::sx, ix::sy, ix::sz, ix::model, ix::solid, ix::mode};
    // Installing a definition evaluates it: attributes already set notify at once.
    int key = ANIMATION;
    for (const OID& attribute : followed) m_oid.Define(OID(key++), new tulve::Definition(m_id(attribute)));
}

void IModel::OnTrigger(const OID& object, const OID& key, const OID& oldValue, const OID& newValue) {
    Instance::OnTrigger(object, key, oldValue, newValue);
    if (!key.isInt()) return;
    const int k = key.toInt();
    if (k == ANIMATION) {
        changeAnim();
    } else if (k == FPS) {
        changefps();
    } else if (k >= SX && k <= MODE) {
        changeSize();
        if (k == MODEL) changefps();
    }
}

// Attributes -----------------------------------------------------------------

Model* IModel::model() const {
    const OID object = get(ix::model);
    if (object == Null) return nullptr;
    return Resource::convert<Model>(object);
}

void IModel::model(Model* m) {
    if (!m) return;
    set(ix::model, m->getID());
    setup();
}

Vector3D IModel::scale() const { return readVector(m_id, ix::sx, ix::sy, ix::sz); }

void IModel::scale(const Vector3D& s) const { writeVector(m_id, ix::sx, ix::sy, ix::sz, s); }

void IModel::animation(const OID& name) const { set(ix::animation, name); }

OID IModel::animation() const { return get(ix::animation); }

bool IModel::animated() const { return get(ix::animated).toBool(); }

void IModel::setup() {
    Model* m = model();
    if (!m) return;
    const OID object = m->getID();
    if (object.Get(ix::animations) != Null) {
        set(ix::animated, tulve::True);
        // What the instance already says wins over the model's own rate and animation.
        if (get(ix::fps) == Null) set(ix::fps, object.Get(ix::fps));
        if (animation() == Null) animation(object.Get(ix::animation));
        m_bones.reset();
        prepareSkinning();
    }
    m_flipped = object.Get(ix::flipped).toBool();
    mode(0);
    if (m_flipped) m_centre.x = -m_centre.x;
}

// Also run by the first update of an instance that a script made animated without setup.
bool IModel::prepareSkinning() {
    if (m_bones) return true;
    const Model* m = model();
    if (!m || !m->loader()) return false;
    m_boneCount = m->loader()->joints() + 1;
    m_bones = std::make_unique<Matrix[]>(static_cast<size_t>(m_boneCount)); // identity, 16-byte aligned
    DB::child(m_id, ix::transformed);
    return true;
}

// A name that the model's animations do not hold plays nothing: every field reads 0 or Null.
void IModel::changeAnim() {
    Model* m = model(); // loads the model file, which describes its animations
    const OID described = m ? m->getID().Get(ix::animations).Get(animation()) : Null;
    m_startTime = static_cast<float>(Clock::getTime());
    const OID named = described.Get(ix::animset);
    m_animset = named == Null ? ix::default_ : named;
    m_start = number(described, ix::start);
    m_end = number(described, ix::end);
    m_loop = described.Get(ix::loop).toBool();
    m_next = described.Get(ix::next);
    m_frame = m_start;
    m_length = std::fabs(m_end - m_start);
    // Naming an animation plays it, at the model's rate, unless the instance says otherwise.
    if (described != Null && get(ix::animated) == Null) set(ix::animated, tulve::True);
    changefps();
}

// The instance's own rate, or else the model's.
void IModel::changefps() {
    const OID own = get(ix::fps);
    const Model* m = own == Null ? model() : nullptr;
    m_fps = static_cast<float>(own != Null ? own : m ? m->getID().Get(ix::fps) : Null);
}

void IModel::changeSize() {
    Model* m = model();
    if (!m) return;
    const Vector3D s = scale();
    switch (get(ix::mode).toInt()) {
    case 0:
        m->sphere(m_centre, m_radius, false);
        m_centre = multiply(m_centre, s);
        m_radius *= std::max({s.x, s.y, s.z});
        break;
    case 1:
        m->AABB(m_min, m_max, false);
        m_min = multiply(m_min, s);
        m_max = multiply(m_max, s);
        break;
    default:
        break;
    }
    volumeChanged();
}

// Playing ---------------------------------------------------------------------

void IModel::update() {
    if (!animated()) return;
    const float now = static_cast<float>(Clock::getTime());
    if (m_loop && m_fps > 0 && m_fps * (now - m_startTime) >= m_length) wrap(now);
    const float t = now - m_startTime;
    const bool forward = m_end >= m_start;
    m_frame = forward ? m_start + t * m_fps : m_start - t * m_fps;
    if (!m_loop && (forward ? m_frame >= m_end : m_frame <= m_end)) {
        if (m_next == Null) {
            m_frame = m_end;
        } else if (animation() == m_next) {
            changeAnim(); // setting the same name again would notify nobody
        } else {
            animation(m_next);
        }
    }
    calcFrame(m_frame);
}

// Moves the start on by whole rounds until now lies within one. The rounds of a loop of no
// length take no time, so its start is now. Whole rounds are taken at once, then single steps
// for what rounding left; a step too small to move a large start time ends the wrap.
void IModel::wrap(float now) {
    if (m_length == 0) {
        m_startTime = now;
        return;
    }
    const float round = m_length / m_fps;
    m_startTime += std::floor((now - m_startTime) / round) * round;
    while (m_fps * (now - m_startTime) >= m_length && m_startTime + round != m_startTime) m_startTime += round;
}

void IModel::frame(float f) {
    if (m_fps != 0) m_startTime = static_cast<float>(Clock::getTime()) - f / m_fps;
    calcFrame(f + m_start);
}

void IModel::calcFrame(float f) {
    if (!animated()) return;
    m_frame = f;
    pose();
}

float IModel::frame() const { return std::fabs(m_frame - m_start); }

void IModel::pose() {
    if (!prepareSkinning()) return;
    calcBones();
    const Model* m = model();
    for (int i = 0; i < m->meshes(); ++i) transformMesh(i);
}

BoneAnimation* IModel::getBoneAnim(const OID& name) const {
    if (animation() == Null) return nullptr;
    const OID track = m_anims.Get(name);
    return track == Null ? nullptr : Resource::convert<BoneAnimation>(track);
}

void IModel::calcBones() {
    const Model* m = model();
    if (!m) return;
    m_anims = m->getID().Get(ix::animationset).Get(m_animset);
    const OID root = m->getID().Get(ix::root);
    for (const OID& child : attributeKeys(root)) calcBone(child, Matrix());
}

void IModel::calcBone(const OID& name, const Matrix& parent, int depth) {
    const Model* m = model();
    const Bone* bone = m ? m->bone(name) : nullptr;
    if (!bone || depth >= m_boneCount) return;
    Matrix local = bone->m_local;
    if (const BoneAnimation* anim = getBoneAnim(name)) {
        local = translation(*anim, m_frame) * scaling(*anim, m_frame) * rotation(*anim, m_frame);
    }
    const Matrix absolute = parent * local;
    for (const OID& child : attributeKeys(bone->getID())) calcBone(child, absolute, depth + 1);
    if (bone->m_index >= 0 && bone->m_index < m_boneCount) m_bones[bone->m_index] = absolute * bone->m_inverse;
}

const Matrix* IModel::boneMatrix(int index) const {
    if (!m_bones || index < 0 || index >= m_boneCount) return nullptr;
    return &m_bones[index];
}

// Positions and normals are blended from the bones' matrices (a normal turns with its bone, so
// a character that turns round is lit from where it now faces); texture coordinates are copied
// as they are, tangents stay zero.
void IModel::transformMesh(int i) {
    const Model* m = model();
    const Mesh* source = m ? m->mesh(i) : nullptr;
    if (!source) return;
    const OID transformed = DB::child(m_id, ix::transformed);
    Mesh* out = nullptr;
    if (transformed.Get(OID(i)) == Null) {
        out = Resource::create<Mesh>(transformed, OID(i));
        out->getID().Set(ix::material, source->getID().Get(ix::material));
    } else {
        out = Resource::get<Mesh>(transformed, OID(i));
    }
    if (!out) return;
    out->tmesh(source->count());
    // The copy was sized by the first source it met; a model loaded again may hold more.
    const int count = std::min(out->count(), source->count());
    std::fill(out->vertices(), out->vertices() + out->count(), Vertex{});
    const int influences = source->influences();
    for (int j = 0; j < count; ++j) {
        const Vertex& from = source->vertices()[j];
        Vertex& to = out->vertices()[j];
        bool weighted = false;
        for (int k = 0; k < influences; ++k) {
            const MeshSkin& record = source->skin()[j * influences + k];
            if (record.weight == 0) continue;
            weighted = true;
            Vector3D p(from.x, from.y, from.z);
            Vector3D n(from.nx, from.ny, from.nz);
            if (record.bone) {
                if (const Matrix* bone = boneMatrix(record.bone->m_index)) {
                    p = *bone * p;
                    n = turned(*bone, n);
                }
            }
            to.x += record.weight * p.x;
            to.y += record.weight * p.y;
            to.z += record.weight * p.z;
            to.nx += record.weight * n.x;
            to.ny += record.weight * n.y;
            to.nz += record.weight * n.z;
        }
        // A vertex no bone weighs stays where the file put it.
        if (!weighted) {
            to.x = from.x;
            to.y = from.y;
            to.z = from.z;
            to.nx = from.nx;
            to.ny = from.ny;
            to.nz = from.nz;
        }
        unitLength(to);
        to.u = from.u;
        to.v = from.v;
    }
}

// Drawing ---------------------------------------------------------------------

void IModel::draw() {
    if (!model()) return;
    drawModel(animated() && m_bones ? get(ix::transformed) : model()->getID().Get(ix::meshes));
}

bool IModel::blended() const {
    const Model* m = model();
    if (!m) return false;
    const OID meshes = m->getID().Get(ix::meshes);
    for (int i = 0; i < m->meshes(); ++i) {
        const OID mesh = meshes.Get(OID(i));
        if (mesh == Null) continue;
        const Material* material = Resource::convert<Material>(mesh.Get(ix::material));
        if (material && material->blends()) return true;
    }
    return false;
}

void IModel::drawModel(const OID& meshes) {
    const Model* m = model();
    const Vector3D p = position();
    const Vector3D s = scale();
    // The GL scales normals with the model: a scaled model has them made unit length again.
    const bool rescale = (s.x != 1 || s.y != 1 || s.z != 1) && !glIsEnabled(GL_NORMALIZE);
    if (rescale) glEnable(GL_NORMALIZE);
    glPushMatrix();
    glTranslatef(p.x, p.y, p.z);
    glScalef(s.x, s.y, s.z);
    m_flipped = m->getID().Get(ix::flipped).toBool();
    if (m_flipped) glScalef(-1, 1, 1);
    multiplyGL(m_rotation);
    for (int i = 0; i < m->meshes(); ++i) {
        if (meshes.Get(OID(i)) == Null) continue;
        Mesh* mesh = Resource::get<Mesh>(meshes, OID(i));
        if (!mesh || !mesh->vertices()) continue;
        const OID materialObject = mesh->getID().Get(ix::material);
        if (materialObject == Null) cout << "Null material for mesh " << i << "\n";
        Material* material = Resource::convert<Material>(materialObject);
        if (material) material->bind();
        glColor3f(1, 1, 1);
        Shader* shader = Shader::s_current;
        const bool tangents = shader && shader->tangent();
        const char* base = reinterpret_cast<const char*>(mesh->vertices());
        glVertexPointer(3, GL_FLOAT, VERTEX_STRIDE, base);
        glNormalPointer(GL_FLOAT, VERTEX_STRIDE, base + offsetof(Vertex, nx));
        glTexCoordPointer(2, GL_FLOAT, VERTEX_STRIDE, base + offsetof(Vertex, u));
        if (tangents) shader->attribPointer("tangent", 3, GL_FLOAT, true, VERTEX_STRIDE, base + offsetof(Vertex, tx));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        if (tangents) shader->enableAttribArray("tangent");
        glDrawArrays(GL_TRIANGLES, 0, mesh->count());
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        if (tangents) shader->disableAttribArray("tangent");
        if (material) material->unbind();
    }
    glPopMatrix();
    if (rescale) glDisable(GL_NORMALIZE);
}

} // namespace qen
