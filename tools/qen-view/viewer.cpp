#include "viewer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "objectdb/tulve.h"
#include "src/core/index.h"
#include "src/model/bone.h"
#include "src/model/imodel.h"
#include "src/model/mesh.h"
#include "src/model/model.h"
#include "src/render/font.h"
#include "src/render/overlay.h"
#include "src/input/keyboard.h"
#include "src/input/mouse.h"
#include "src/window/window.h"
#include "src/render/camera.h"
#include "src/world/instance.h"
#include "src/world/registry.h"
#include "src/world/scene.h"

using tulve::Null;
using tulve::OID;

namespace view {

namespace {

const float TURN_PER_PIXEL = 0.01f;
const float ZOOM_STEP = 0.9f;
const float PITCH_LIMIT = 1.5f;
// The camera stands this many radii from the centre: the sphere fills most of the picture.
const float FRAMING = 3.5f;
const float FOV = 50;

OID modelName() { return OID("view"); }
qen::IModel* instance() { return qen::Instance::get<qen::IModel>(modelName()); }

} // namespace

Viewer::Viewer(const char* startup, int argc, char** argv, std::string animation)
    : Game(startup, argc, argv), m_animation(std::move(animation)) {}

void Viewer::initialise() {
    frameModel();
    qen::IModel* shown = instance();
    if (!shown) return;
    if (!m_animation.empty()) {
        shown->getID().Set(qen::ix::animated, tulve::True);
        shown->animation(OID(m_animation.c_str()));
    }
}

void Viewer::frameModel() {
    qen::Model* model = qen::Resource::get<qen::Model>(modelName());
    if (!model) return;
    model->sphere(m_centre, m_radius, false);
    if (model->getID().Get(qen::ix::flipped).toBool()) m_centre.x = -m_centre.x;
    m_radius = std::max(m_radius, 0.001f);
    m_distance = m_radius * FRAMING;
    qen::Camera* camera = qen::Camera::camera(0);
    camera->fov(FOV);
    camera->nearclip(m_radius * 0.01f);
    camera->farclip(m_radius * 100);
    char counts[160];
    int triangles = 0;
    for (int i = 0; i < model->meshes(); ++i) {
        if (const qen::Mesh* mesh = model->mesh(i)) triangles += mesh->count() / 3;
    }
    const OID animations = model->getID().Get(qen::ix::animations);
    std::snprintf(counts, sizeof counts, "%d meshes  %d triangles  %d joints  %zu animations", model->meshes(),
                  triangles, model->loader() ? model->loader()->joints() : 0,
                  animations == Null ? size_t{0} : qen::attributeKeys(animations).size());
    m_counts = counts;
}

void Viewer::placeCamera() const {
    const qen::Vector3D eye(m_centre.x + m_distance * std::cos(m_pitch) * std::sin(m_yaw),
                            m_centre.y + m_distance * std::sin(m_pitch),
                            m_centre.z + m_distance * std::cos(m_pitch) * std::cos(m_yaw));
    qen::Camera* camera = qen::Camera::camera(0);
    camera->position(eye);
    camera->lookat(m_centre);
}

bool Viewer::pressed(const char* key, bool& held) const {
    const bool down = qen::Keyboard::keyPressed(OID(key));
    const bool fresh = down && !held;
    held = down;
    return fresh;
}

void Viewer::nextAnimation() {
    qen::IModel* shown = instance();
    qen::Model* model = qen::Resource::get<qen::Model>(modelName());
    if (!shown || !model) return;
    const std::vector<OID> names = qen::attributeKeys(model->getID().Get(qen::ix::animations));
    if (names.empty()) return;
    auto at = std::find(names.begin(), names.end(), shown->animation());
    at = at == names.end() || at + 1 == names.end() ? names.begin() : at + 1;
    shown->getID().Set(qen::ix::animated, tulve::True);
    shown->animation(*at);
}

void Viewer::update() {
    if (qen::Keyboard::keyPressed(qen::Keyboard::KEY_ESCAPE)) quit();
    if (qen::Mouse::btnPressed(qen::Mouse::BTN_LEFT)) {
        m_yaw -= static_cast<float>(qen::Mouse::deltax()) * TURN_PER_PIXEL;
        m_pitch = std::clamp(m_pitch + static_cast<float>(qen::Mouse::deltay()) * TURN_PER_PIXEL, -PITCH_LIMIT, PITCH_LIMIT);
    }
    if (const int wheel = qen::Mouse::deltaz()) m_distance *= std::pow(ZOOM_STEP, static_cast<float>(wheel > 0 ? 1 : -1));
    if (pressed("a", m_heldA)) nextAnimation();
    if (pressed("w", m_heldW)) m_wireframe = !m_wireframe;
    if (pressed("b", m_heldB)) m_bones = !m_bones;
    if (pressed("n", m_heldN)) m_normals = !m_normals;
    placeCamera();
    if (qen::Scene* scene = qen::Scene::current()) scene->update();
}

void Viewer::draw() {
    glPolygonMode(GL_FRONT_AND_BACK, m_wireframe ? GL_LINE : GL_FILL);
    if (qen::Scene* scene = qen::Scene::current()) scene->draw();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (m_normals) drawNormals();
    if (m_bones) drawBones();
    drawOverlay();
}

// In the model's own space, mirrored as the instance draws it.
void Viewer::drawNormals() const {
    const qen::Model* model = qen::Resource::get<qen::Model>(modelName());
    if (!model) return;
    const float length = m_radius * 0.05f;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    if (model->getID().Get(qen::ix::flipped).toBool()) glScalef(-1, 1, 1);
    glColor3f(0.2f, 0.6f, 1);
    glBegin(GL_LINES);
    for (int i = 0; i < model->meshes(); ++i) {
        const qen::Mesh* mesh = model->mesh(i);
        if (!mesh || !mesh->vertices()) continue;
        for (int j = 0; j < mesh->count(); ++j) {
            const qen::Vertex& v = mesh->vertices()[j];
            glVertex3f(v.x, v.y, v.z);
            glVertex3f(v.x + v.nx * length, v.y + v.ny * length, v.z + v.nz * length);
        }
    }
    glEnd();
    glPopMatrix();
    glPopAttrib();
}

// Each joint as a point where its posed matrix carries the origin of its bind pose.
void Viewer::drawBones() const {
    const qen::Model* model = qen::Resource::get<qen::Model>(modelName());
    const qen::IModel* shown = instance();
    if (!model || !shown) return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POINT_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glPointSize(6);
    glPushMatrix();
    if (model->getID().Get(qen::ix::flipped).toBool()) glScalef(-1, 1, 1);
    glColor3f(1, 0.8f, 0.1f);
    glBegin(GL_POINTS);
    for (const OID& name : qen::attributeKeys(model->getID().Get(qen::ix::bones))) {
        const qen::Bone* bone = model->bone(name);
        if (!bone) continue;
        // The bind pose's origin is where the inverse carries to the origin.
        qen::Matrix pose = bone->m_inverse;
        const qen::Vector3D origin(-pose[12], -pose[13], -pose[14]);
        const qen::Matrix* posed = shown->boneMatrix(bone->m_index);
        const qen::Vector3D at = posed ? *posed * origin : origin;
        glVertex3f(at.x, at.y, at.z);
    }
    glEnd();
    glPopMatrix();
    glPopAttrib();
}

void Viewer::drawOverlay() const {
    qen::Font* font = qen::Resource::get<qen::Font>(OID("overlay"));
    if (!font) return;
    const qen::Overlay overlay;
    const qen::IModel* shown = instance();
    char playing[32] = "none", line[200];
    if (shown && shown->animation() != Null) shown->animation().ToString(playing, sizeof playing);
    std::snprintf(line, sizeof line, "%s  playing %s  [A]nimation [W]ire [B]ones [N]ormals", m_counts.c_str(), playing);
    glColor3f(1, 1, 1);
    glRasterPos2f(10, static_cast<float>(qen::GameWindow::height()) - 20);
    font->draw(line);
}

} // namespace view
