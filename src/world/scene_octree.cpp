// The scene's octree: filing instances by their bounding spheres, re-filing those
// that moved, the per-frame update and draw walks, and the debug outlines.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "scene.h"
#include "src/core/index.h"
#include "src/core/log.h"

using tulve::OID;

namespace qen {

namespace {

// Keys are 32 bits and a node at level L has 3L + 1 of them, so nodes go no deeper than level 10.
const int MAX_LEVELS = 9;
const int SPHERE_LOOPS = 16;
const int SPHERE_POINTS = 32;
const float SPHERE_LOOP_DEGREES = 11;
const float PI = 3.14159265358979f;

// While an outline draws, lighting is off and the colour red; afterwards the colour is
// white, and lighting is back on only if it was on.
class OutlinePen {
public:
    OutlinePen() : m_lit(glIsEnabled(GL_LIGHTING)) {
        if (m_lit) glDisable(GL_LIGHTING);
        glColor3f(1, 0, 0);
    }
    ~OutlinePen() {
        glColor3f(1, 1, 1);
        if (m_lit) glEnable(GL_LIGHTING);
    }
    OutlinePen(const OutlinePen&) = delete;
    OutlinePen& operator=(const OutlinePen&) = delete;

private:
    GLboolean m_lit;
};

void boxLoop(const Vector3D& lo, const Vector3D& hi, float y) {
    glBegin(GL_LINE_LOOP);
    glVertex3f(lo.x, y, lo.z);
    glVertex3f(hi.x, y, lo.z);
    glVertex3f(hi.x, y, hi.z);
    glVertex3f(lo.x, y, hi.z);
    glEnd();
}

} // namespace

int Scene::levels() const { return std::min(m_id.Get(ix::levels).toInt(), MAX_LEVELS); }

const Scene::Node* Scene::node(uint32_t key) const {
    const auto it = m_nodes.find(key);
    return it == m_nodes.end() ? nullptr : &it->second;
}

void Scene::add(Instance* instance) {
    const auto root = m_nodes.find(1);
    if (root == m_nodes.end()) return; // not current: filed when the scene becomes current
    remove(instance);
    insert(root->second, instance, 0);
}

void Scene::remove(Instance* instance) {
    unlist(instance);
    instance->m_key = 0;
}

void Scene::unlist(Instance* instance) {
    if (instance->m_key == 0) return;
    const auto it = m_nodes.find(instance->m_key);
    if (it == m_nodes.end()) return;
    std::vector<Instance*>& instances = it->second.instances;
    const auto slot = std::find(instances.begin(), instances.end(), instance);
    if (slot != instances.end()) *slot = nullptr;
    // The next update closes the gap, narrows the reach it leaves and drops the cell when it is empty.
    markPath(&it->second);
}

void Scene::insert(Node& node, Instance* instance, int level) {
    const Vector3D p = instance->position();
    const Vector3D centre = p.translate(instance->m_rotation, instance->m_centre);
    instance->m_reach = reachOf(*instance, p, centre);
    file(node, instance, centre, level, levels());
}

Bounds Scene::reachOf(const Instance& instance, const Vector3D& position, const Vector3D& centre) {
    const float r = instance.m_radius;
    Bounds reach;
    reach.add(Vector3D(centre.x - r, centre.y - r, centre.z - r), Vector3D(centre.x + r, centre.y + r, centre.z + r));
    reach.add(position + instance.m_min, position + instance.m_max);
    return reach;
}

void Scene::file(Node& node, Instance* instance, const Vector3D& centre, int level, int levels) {
    node.reach.add(instance->m_reach);
    const Vector3D d = centre - node.centre;
    const float r = instance->m_radius;
    // A sphere that meets one of the node's middle planes stays at the node.
    const bool straddles = std::fabs(d.x) <= r || std::fabs(d.y) <= r || std::fabs(d.z) <= r;
    if (!straddles && level <= levels) {
        const int index = (d.x > 0 ? 1 : 0) | (d.y > 0 ? 2 : 0) | (d.z > 0 ? 4 : 0);
        file(child(node, index, level), instance, centre, level + 1, levels);
        return;
    }
    node.instances.push_back(instance);
    instance->m_key = node.key;
    instance->m_scene = this;
    // One that moved while it was in no cell is filed again at the next update, as one that moved in it.
    if (instance->m_moved) markPath(&node);
}

Scene::Node& Scene::child(Node& node, int index, int level) {
    if (node.child[index]) return *node.child[index];
    OID extent[3];
    readAttributes(m_id, {ix::width, ix::height, ix::depth}, extent);
    // A child's centre lies a quarter of the parent's cell from the parent's centre on each axis.
    const float scale = std::ldexp(1.0f, -(level + 2));
    const auto offset = [&](int axis) {
        const float step = static_cast<float>(extent[axis]) * scale;
        return (index & (1 << axis)) ? step : -step;
    };
    const uint32_t key = node.key * 8 + static_cast<uint32_t>(index);
    Node& entered = m_nodes[key];
    entered.centre = Vector3D(node.centre.x + offset(0), node.centre.y + offset(1), node.centre.z + offset(2));
    entered.key = key;
    entered.parent = &node;
    node.children = static_cast<uint8_t>(node.children | (1 << index));
    node.child[index] = &entered;
    return entered;
}

void Scene::check(uint32_t key) {
    const auto found = m_nodes.find(key);
    if (found != m_nodes.end() && found->second.marked) checkNode(found->second, m_nodes.at(1));
}

void Scene::mark(uint32_t key) {
    const auto found = m_nodes.find(key);
    if (found != m_nodes.end()) markPath(&found->second);
}

void Scene::markPath(Node* node) {
    for (; node && !node->marked; node = node->parent) node->marked = true;
}

void Scene::checkNode(Node& node, Node& root) {
    node.marked = false;
    takeMoved(node.instances);
    // Each moved instance is filed again from the root, newest first; one that lands back
    // here is the newest there.
    for (Instance* instance : m_moving) {
        instance->m_moved = 0;
        instance->m_key = 0;
        insert(root, instance, 0);
    }
    for (int i = 0; i < 8; ++i) {
        Node* child = node.child[i];
        if (!child || !child->marked) continue;
        checkNode(*child, root);
        // A cell left with nothing in or below it goes, so that the walks visit only what is filed.
        if (child->instances.empty() && child->children == 0) {
            detach(*child);
            m_nodes.erase(child->key);
        }
    }
    // What left the node no longer widens its reach; what was filed again below it since
    // has widened it on the way down and is counted here once more.
    Bounds reach;
    for (const Instance* instance : node.instances) reach.add(instance->m_reach);
    for (const Node* child : node.child) {
        if (child) reach.add(child->reach);
    }
    node.reach = reach;
}

// Closes the gaps left by instances taken out, and moves those that moved, newest first, to m_moving.
void Scene::takeMoved(std::vector<Instance*>& instances) {
    m_moving.clear();
    size_t kept = 0;
    for (Instance* instance : instances) {
        if (instance && instance->m_moved) m_moving.push_back(instance);
        if (instance && !instance->m_moved) instances[kept++] = instance;
    }
    instances.resize(kept);
    std::reverse(m_moving.begin(), m_moving.end());
}

void Scene::update() {
    check(1);
    update(1);
}

void Scene::update(uint32_t key) {
    if (const Node* found = node(key)) updateNode(*found);
}

void Scene::updateNode(const Node& node) {
    // An instance's update may run a script that switches scenes, clearing this octree.
    const unsigned generation = m_generation;
    const bool whole = node.each([&](Instance& instance) {
        instance.update();
        return m_generation == generation;
    });
    if (!whole) return;
    for (const Node* child : node.child) {
        if (!child) continue;
        updateNode(*child);
        if (m_generation != generation) return;
    }
}

void Scene::draw() { draw(1); }

int Scene::instanceCount() const {
    size_t count = 0;
    for (const auto& entry : m_nodes) {
        const auto& instances = entry.second.instances;
        count += instances.size() - static_cast<size_t>(std::count(instances.begin(), instances.end(), nullptr));
    }
    return static_cast<int>(count);
}

// The instances that blend after all the others.
void Scene::draw(uint32_t key) {
    const Node* found = node(key);
    if (!found) return;
    const bool outlines = debug();
    m_blended.clear();
    drawNode(*found, outlines);
    drawBlended(outlines);
}

void Scene::drawNode(const Node& node, bool outlines) {
    node.each([&](Instance& instance) {
        if (instance.blended()) {
            m_blended.emplace_back(0.0f, &instance);
        } else {
            drawInstance(instance, outlines);
        }
        return true;
    });
    for (const Node* child : node.child) {
        if (child) drawNode(*child, outlines);
    }
}

void Scene::drawBlended(bool outlines) {
    if (m_blended.empty()) return;
    // The model-view matrix holds the camera's view now: it takes a centre to the eye's frame.
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    for (auto& [distance, instance] : m_blended) {
        const Vector3D c = instance->centre();
        const float x = view[0] * c.x + view[4] * c.y + view[8] * c.z + view[12];
        const float y = view[1] * c.x + view[5] * c.y + view[9] * c.z + view[13];
        const float z = view[2] * c.x + view[6] * c.y + view[10] * c.z + view[14];
        distance = x * x + y * y + z * z;
    }
    std::stable_sort(m_blended.begin(), m_blended.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [distance, instance] : m_blended) drawInstance(*instance, outlines);
    m_blended.clear();
}

void Scene::drawInstance(Instance& instance, bool outlines) {
    instance.draw();
    if (!outlines) return;
    OID values[2];
    readAttributes(instance.getID(), {ix::solid, ix::mode}, values);
    if (!values[0].toBool()) return;
    const int mode = values[1].toInt();
    if (mode == 0) drawSphere(instance);
    if (mode == 1) drawAABB(instance);
}

void Scene::clear(uint32_t key) {
    if (key == 1) cout << DEV << "Clearing Octree\n";
    const auto found = m_nodes.find(key);
    if (found != m_nodes.end()) {
        Node& node = found->second;
        for (const Node* child : node.child) {
            if (child) clear(child->key);
        }
        node.each([](Instance& instance) {
            instance.m_key = 0;
            const OID id = instance.getID();
            // Only the registry's own engine objects are deleted.
            if (Registry<Instance>::find(Instance::s_map, id) == &instance) {
                Instance::s_map.Set(id, tulve::Null);
                delete &instance;
            }
            return true;
        });
        detach(node);
        m_nodes.erase(found);
    }
    if (key == 1) {
        m_nodes.clear();
        ++m_generation;
        detachSections();
    }
}

void Scene::detach(const Node& node) {
    Node* parent = node.parent;
    if (!parent) return;
    const int index = static_cast<int>(node.key & 7);
    parent->child[index] = nullptr;
    parent->children = static_cast<uint8_t>(parent->children & ~(1 << index));
}

void Scene::drawSphere(const Instance& instance) const {
    const Vector3D c = instance.centre();
    const float r = instance.m_radius;
    const OutlinePen pen;
    for (int k = 0; k < SPHERE_LOOPS; ++k) {
        glPushMatrix();
        glTranslatef(c.x, c.y, c.z);
        glRotatef(SPHERE_LOOP_DEGREES * static_cast<float>(k), 0, 1, 0);
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < SPHERE_POINTS; ++i) {
            const float a = 2 * PI * static_cast<float>(i) / SPHERE_POINTS;
            glVertex3f(r * std::cos(a), r * std::sin(a), 0);
        }
        glEnd();
        glPopMatrix();
    }
}

void Scene::drawAABB(const Instance& instance) const {
    const Vector3D p = instance.position();
    const Vector3D& lo = instance.m_min;
    const Vector3D& hi = instance.m_max;
    const OutlinePen pen;
    glPushMatrix();
    glTranslatef(p.x, p.y, p.z);
    boxLoop(lo, hi, hi.y);
    boxLoop(lo, hi, lo.y);
    glBegin(GL_LINES);
    for (const float x : {lo.x, hi.x}) {
        for (const float z : {lo.z, hi.z}) {
            glVertex3f(x, hi.y, z);
            glVertex3f(x, lo.y, z);
        }
    }
    glEnd();
    glPopMatrix();
}

} // namespace qen
