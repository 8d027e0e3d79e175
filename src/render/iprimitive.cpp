#include "iprimitive.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "material.h"
#include "objectdb/definition.h"
#include "shader.h"
#include "src/core/index.h"
#include "src/world/matrix.h"
#include "src/world/registry.h"

using tulve::OID;

namespace qen {

namespace {

// Keys of the notifier object, following width, height, depth, radius, material and primitive.
enum Follower { WIDTH = 0, HEIGHT = 1, DEPTH = 2, RADIUS = 3, MATERIAL = 4, SHAPE = 5 };

const float PI = static_cast<float>(M_PI);
const int LEAST_SIDES = 3;
// A new primitive's bounding sphere, until a radius is set.
const float START_RADIUS = 0.8f;


// One face of the box: corners as texture coordinate and the signs of the half extents.
struct Face {
    float normal[3];
    float tangent[3];
    bool sendTangent;
    struct {
        float s, t, x, y, z;
    } corner[4];
};

const Face BOX[] = {
    {{0, 0, -1}, {-1, 0, 0}, true, {{1, 0, -1, -1, -1}, {1, 1, -1, 1, -1}, {0, 1, 1, 1, -1}, {0, 0, 1, -1, -1}}},
    {{0, 0, 1}, {1, 0, 0}, true, {{1, 0, 1, -1, 1}, {1, 1, 1, 1, 1}, {0, 1, -1, 1, 1}, {0, 0, -1, -1, 1}}},
    {{1, 0, 0}, {0, 0, -1}, true, {{1, 0, 1, -1, -1}, {1, 1, 1, 1, -1}, {0, 1, 1, 1, 1}, {0, 0, 1, -1, 1}}},
    {{-1, 0, 0}, {0, 0, 1}, true, {{1, 0, -1, -1, 1}, {1, 1, -1, 1, 1}, {0, 1, -1, 1, -1}, {0, 0, -1, -1, -1}}},
    {{0, 1, 0}, {1, 0, 0}, true, {{1, 0, 1, 1, 1}, {1, 1, 1, 1, -1}, {0, 1, -1, 1, -1}, {0, 0, -1, 1, 1}}},
    // The bottom keeps the top's tangent.
    {{0, -1, 0}, {}, false, {{1, 0, 1, -1, -1}, {1, 1, 1, -1, 1}, {0, 1, -1, -1, 1}, {0, 0, -1, -1, -1}}},
};

struct RingPoint {
    float x, y, z;
};

// A point of the sphere, its normal the point over the radius.
void spherePoint(const RingPoint& p, float inverseRadius, float s, float t) {
    glTexCoord2f(s, t);
    glNormal3f(p.x * inverseRadius, p.y * inverseRadius, p.z * inverseRadius);
    glVertex3f(p.x, p.y, p.z);
}

// Ring k of a sphere of n sides: n points at the height of latitude k.
void sphereRing(std::vector<RingPoint>& ring, int k, int n, float r) {
    const float dTheta = 2 * PI / static_cast<float>(n), dPhi = PI / static_cast<float>(n - 1);
    const float a = static_cast<float>(k) * dPhi + PI / 2;
    const float y = r * std::sin(a), rho = r * std::cos(a);
    for (int i = 0; i < n; ++i) {
        const float angle = -static_cast<float>(i) * dTheta;
        ring[static_cast<size_t>(i)] = {rho * std::cos(angle), y, rho * std::sin(angle)};
    }
}

float ratio(float a, float b) { return b != 0 ? a / b : 0; }

} // namespace

IPrimitive::IPrimitive(const OID& object) : Instance(object) {
    if (get(ix::material) == tulve::Null) {
        if (const Material* standard = Resource::get<Material>(ix::default_)) set(ix::material, standard->getID());
    }
    for (const OID& key : {ix::width, ix::height, ix::depth}) {
        if (get(key) == tulve::Null) set(key, OID(1.0f));
    }
    if (get(ix::primitive) == tulve::Null) set(ix::primitive, ix::cube);
    m_radius = START_RADIUS;
    solid(true);
    mode(1);
    const OID followed[] = {ix::width, ix::height, ix::depth, ix::radius, ix::material, ix::primitive};
    // Installing a definition evaluates it: the bounding box follows the size from the start.
    int key = WIDTH;
    for (const OID& attribute : followed) m_oid.Define(OID(key++), new tulve::Definition(m_id(attribute)));
}

void IPrimitive::OnTrigger(const OID& object, const OID& key, const OID& oldValue, const OID& newValue) {
    Instance::OnTrigger(object, key, oldValue, newValue);
    if (!key.isInt()) return;
    const int k = key.toInt();
    if (k >= WIDTH && k <= RADIUS) changeSize(k);
    if (k == MATERIAL) m_material = newValue;
    if (k == SHAPE) m_shape = newValue;
}

void IPrimitive::changeSize(int key) {
    if (key == RADIUS) {
        m_radius = radius();
    } else {
        m_half = extent();
        m_max.x = m_half.x, m_max.y = m_half.y, m_max.z = m_half.z;
        m_min.x = -m_half.x, m_min.y = -m_half.y, m_min.z = -m_half.z;
    }
    volumeChanged();
}

void IPrimitive::size(float w, float h, float d) const {
    set(ix::width, OID(w));
    set(ix::height, OID(h));
    set(ix::depth, OID(d));
}

// Half the width, height and depth.
Vector3D IPrimitive::extent() const {
    const Vector3D whole = readVector(m_id, ix::width, ix::height, ix::depth);
    return Vector3D(whole.x / 2, whole.y / 2, whole.z / 2);
}

int IPrimitive::sides() const {
    const int n = get(ix::sides).toInt();
    if (n >= LEAST_SIDES) return n;
    set(ix::sides, OID(LEAST_SIDES));
    return LEAST_SIDES;
}

bool IPrimitive::blended() const {
    const Material* material = Resource::convert<Material>(m_material);
    return material && material->blends();
}

void IPrimitive::draw() {
    glPushMatrix();
    const Vector3D& p = followedPosition();
    glTranslatef(p.x, p.y, p.z);
    Matrix rotation;
    quat().createMatrix(rotation);
    glMultMatrixf(rotation.data());
    Material* material = Resource::convert<Material>(m_material);
    if (material) material->bind();
    Shader* current = Shader::s_current;
    Shader* tangents = current && current->tangent() ? current : nullptr;
    if (m_shape == ix::cube) {
        drawBox(tangents);
    } else if (m_shape == ix::sphere) {
        drawSphere();
    } else if (m_shape == ix::cylinder) {
        drawCylinder();
    }
    if (material) material->unbind();
    glPopMatrix();
}

void IPrimitive::drawBox(Shader* tangents) const {
    const Vector3D& h = m_half;
    glBegin(GL_QUADS);
    for (const Face& face : BOX) {
        glNormal3fv(face.normal);
        if (tangents && face.sendTangent) {
            tangents->setVariable("tangent", face.tangent[0], face.tangent[1], face.tangent[2]);
        }
        for (const auto& c : face.corner) {
            glTexCoord2f(c.s, c.t);
            glVertex3f(c.x * h.x, c.y * h.y, c.z * h.z);
        }
    }
    glEnd();
}

// A fan at each pole and strips between the rings of latitude; the radius, when 0, is the
// largest that fits the box, and the sphere then collides as a sphere. Images are stored
// bottom row first, so t runs from 0 at the bottom pole to 1 at the top, as on a box.
void IPrimitive::drawSphere() const {
    float r = static_cast<float>(get(ix::radius));
    if (r == 0) {
        const Vector3D& h = m_half;
        r = std::min({h.x, h.y, h.z});
        set(ix::radius, OID(r));
    }
    const int n = sides();
    const float inverse = ratio(1, r), across = static_cast<float>(n), down = static_cast<float>(n - 1);
    const auto height = [down](int k) { return 1 - static_cast<float>(k) / down; }; // t of ring k
    std::vector<RingPoint> upper(static_cast<size_t>(n)), lower(static_cast<size_t>(n));
    sphereRing(lower, 1, n, r);
    glBegin(GL_TRIANGLE_FAN);
    spherePoint({0, r, 0}, inverse, 0.5f, 1);
    for (int i = 0; i < n; ++i) {
        spherePoint(lower[static_cast<size_t>(i)], inverse, static_cast<float>(i) / across, height(1));
    }
    spherePoint(lower[0], inverse, 1, height(1));
    glEnd();
    for (int k = 2; k <= n - 2; ++k) {
        upper.swap(lower);
        sphereRing(lower, k, n, r);
        const float tUpper = height(k - 1), tLower = height(k);
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i < n; ++i) {
            const float s = static_cast<float>(i) / across;
            spherePoint(upper[static_cast<size_t>(i)], inverse, s, tUpper);
            spherePoint(lower[static_cast<size_t>(i)], inverse, s, tLower);
        }
        spherePoint(upper[0], inverse, 1, tUpper);
        spherePoint(lower[0], inverse, 1, tLower);
        glEnd();
    }
    const float tLast = height(n - 2);
    glBegin(GL_TRIANGLE_FAN);
    spherePoint({0, -r, 0}, inverse, 0.5f, 0);
    for (int i = n - 1; i >= 0; --i) {
        spherePoint(lower[static_cast<size_t>(i)], inverse, static_cast<float>(i) / across, tLast);
    }
    spherePoint(lower[static_cast<size_t>(n - 1)], inverse, 0, tLast);
    glEnd();
    mode(0);
}

// Axis along y: a strip around the side, then a fan for each end. Seen from outside, the
// side's picture stands upright and reads left to right, as a box face's does.
void IPrimitive::drawCylinder() const {
    const Vector3D& h = m_half;
    const int n = sides();
    std::vector<RingPoint> ring(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float angle = static_cast<float>(i) * 2 * PI / static_cast<float>(n);
        ring[static_cast<size_t>(i)] = {std::cos(angle) * h.x, 0, std::sin(angle) * h.z};
    }
    const auto side = [&](const RingPoint& p, float s) {
        // Across an ellipse the normal at (x, z) leans by the radii: (x / rx², z / rz²).
        const Vector3D normal = Vector3D(ratio(p.x, h.x * h.x), 0, ratio(p.z, h.z * h.z)).normalise();
        glNormal3f(normal.x, normal.y, normal.z);
        glTexCoord2f(s, 0);
        glVertex3f(p.x, -h.y, p.z);
        glTexCoord2f(s, 1);
        glVertex3f(p.x, h.y, p.z);
    };
    // The ring turns from +x towards +z, which seen from outside is right to left: s runs back.
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < n; ++i) side(ring[static_cast<size_t>(i)], 1 - static_cast<float>(i) / static_cast<float>(n));
    side(ring[0], 0);
    glEnd();
    const auto cap = [&](const RingPoint& p, float y) {
        glTexCoord2f(ratio(p.x, 2 * h.x), ratio(p.z, 2 * h.z));
        glVertex3f(p.x, y, p.z);
    };
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, -1, 0);
    for (int i = 0; i < n; ++i) cap(ring[static_cast<size_t>(i)], -h.y);
    glEnd();
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, 1, 0);
    for (int i = n - 1; i >= 0; --i) cap(ring[static_cast<size_t>(i)], h.y);
    glEnd();
}

} // namespace qen
