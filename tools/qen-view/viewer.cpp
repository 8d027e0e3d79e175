/*
 * Shows the model or picture that the start-up script stores under the key view, with an orbiting
 * camera, switchable debugging draws and a status line. initialise loads a picture's texture, or
 * else turns the model's instance upright, frames its bounding sphere and starts an animation.
 * Each update reads the mouse and keys, places the camera and then updates the scene. draw renders
 * the scene, then the normals and joints in the model's own space, then the overlay. frameModel
 * sets m_centre, m_radius and m_distance, which the camera and the debugging draws depend on, so
 * it runs again whenever the up axis changes.
 */
#include "viewer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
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
#include "src/render/texture.h"
#include "src/input/keyboard.h"
#include "src/input/mouse.h"
#include "src/window/window.h"
#include "src/render/camera.h"
#include "src/world/instance.h"
#include "src/world/matrix.h"
#include "src/world/registry.h"
#include "src/world/scene.h"

using tulve::Null;
using tulve::OID;

namespace view {

namespace {

// This is in radians per pixel of drag: 100 pixels turn 1 radian.
const float TURN_PER_PIXEL = 0.01f;
// Each wheel step multiplies the distance by 0.9 to move in, or by 1/0.9 to move out.
const float ZOOM_STEP = 0.9f;
// The limit stays below a quarter turn (about 1.57), so the eye stops short of straight above or
// below the centre.
const float PITCH_LIMIT = 1.5f;
// The camera stands this many radii from the centre: the sphere fills most of the picture.
const float FRAMING = 3.5f;
const float FOV = 50;
const float HALF_TURN = 3.14159265f;
// This is the square root of one half, the sine and cosine of an eighth turn. It gives the
// components of a quarter-turn quaternion.
const float ROOT_HALF = 0.70710678f;
// The camera starts this far round from the model's front, and this far above it.
const float START_YAW = 0.6f;
const float START_PITCH = 0.35f;

// The start-up script's line stores the file under this key. The resource and the instance are
// both found by it.
OID modelName() { return OID("view"); }
qen::IModel* instance() { return qen::Instance::get<qen::IModel>(modelName()); }
qen::Model* shownModel() { return qen::Resource::get<qen::Model>(modelName()); }
bool flipped(const qen::Model& model) { return model.getID().Get(qen::ix::flipped).toBool(); }

// The space the instance draws the model in: mirrored when flipped, then turned upright.
void modelSpace(const qen::Model& model, const qen::Quaternion& rotation) {
    // The matrix pushed here is popped by the caller. The mirror comes before the turn, so flipped
    // models come out as the instance draws them.
    glPushMatrix();
    if (flipped(model)) glScalef(-1, 1, 1);
    qen::Matrix m;
    rotation.createMatrix(m);
    glMultMatrixf(m.data());
}

} // namespace

qen::Quaternion upright(char up) {
    // Components are x, y, z, w; a quarter turn has w and one axis component both equal to
    // ROOT_HALF. Any letter other than z or x leaves the model as it is.
    if (up == 'z') return {-ROOT_HALF, 0, 0, ROOT_HALF}; // a quarter turn about x: z to y, -y to z
    if (up == 'x') return {0, 0, ROOT_HALF, ROOT_HALF};  // a quarter turn about z: x to y
    return {0, 0, 0, 1};
}

Viewer::Viewer(const char* startup, int argc, char** argv, ViewSettings settings)
    : Game(startup, argc, argv), m_settings(std::move(settings)) {}

void Viewer::initialise() {
    // A picture skips framing and animation. It fails when there is no texture object or when
    // loading it fails, and reportFailure sends the reason to standard error as well as to the
    // screen.
    if (m_settings.picture) {
        qen::Texture* picture = qen::Resource::get<qen::Texture>(modelName());
        if (picture) picture->load();
        if (!picture || picture->failed()) m_failure = "Could not load " + m_settings.file + ": it is not a picture we read";
        reportFailure();
        return;
    }
    frameModel();
    const qen::Model* model = shownModel();
    if (model && !model->failure().empty()) m_failure = "Could not load " + m_settings.file + ": " + model->failure();
    reportFailure();
    startAnimation();
}

void Viewer::reportFailure() {
    if (!m_failure.empty()) std::cerr << "qen-view: " << m_failure << "\n";
}

void Viewer::frameModel() {
    qen::Model* model = shownModel();
    if (!model) return;
    qen::IModel* shown = instance();
    const qen::Quaternion rotation = upright(m_settings.up);
    if (shown) shown->quat(rotation);
    qen::Vector3D centre;
    // The sphere is measured unturned, and its centre is then carried through the upright turn and
    // mirrored in x when flipped. For up z, a centre at (0, 0, 1) becomes (0, 1, 0).
    model->sphere(centre, m_radius, false);
    qen::Matrix turn;
    rotation.createMatrix(turn);
    m_centre = turn * centre;
    if (flipped(*model)) m_centre.x = -m_centre.x;
    // Files of the left-handed format face -z; the others +z.
    m_yaw = START_YAW + (flipped(*model) ? HALF_TURN : 0);
    m_pitch = START_PITCH;
    // The floor gives an empty or point-sized model a non-zero distance and clip range.
    m_radius = std::max(m_radius, 0.001f);
    m_distance = m_radius * FRAMING;
    qen::Camera* camera = qen::Camera::camera(0);
    camera->fov(FOV);
    // The clip planes follow the radius, so a model of any scale stays between them: a radius of 2
    // gives 0.02 to 200.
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
    // These are spherical coordinates about the centre. Yaw 0 with pitch 0 puts the eye on +z at
    // m_distance, and a positive pitch raises it toward +y.
    const qen::Vector3D eye(m_centre.x + m_distance * std::cos(m_pitch) * std::sin(m_yaw),
                            m_centre.y + m_distance * std::sin(m_pitch),
                            m_centre.z + m_distance * std::cos(m_pitch) * std::cos(m_yaw));
    qen::Camera* camera = qen::Camera::camera(0);
    camera->position(eye);
    camera->lookat(m_centre);
}

// The keyboard records a letter key as its character.
bool Viewer::pressed(char key, bool& held) const {
    // This detects the moment a key goes down: it is true only on the update the key is first
    // pressed. held is the per-key flag kept between updates, so holding A moves on by one
    // animation only.
    const bool down = qen::Keyboard::keyPressed(OID::FromChar(key));
    const bool fresh = down && !held;
    held = down;
    return fresh;
}

// The animation asked for, else the model's own, else its first; named, it plays at the model's rate.
void Viewer::startAnimation() {
    qen::IModel* shown = instance();
    qen::Model* model = shownModel();
    if (!shown || !model) return;
    if (!m_settings.animation.empty()) {
        // A named animation is passed straight to the instance, without checking that the model
        // lists it.
        shown->animation(OID(m_settings.animation.c_str()));
        return;
    }
    const OID own = model->getID().Get(qen::ix::animation);
    const OID animations = model->getID().Get(qen::ix::animations);
    // The model's own animation is used only when it names an entry in the animations table;
    // otherwise the first is chosen through nextAnimation.
    if (own != Null && animations.Get(own) != Null) shown->animation(own);
    else nextAnimation();
}

void Viewer::nextAnimation() {
    qen::IModel* shown = instance();
    qen::Model* model = shownModel();
    if (!shown || !model) return;
    const std::vector<OID> names = qen::attributeKeys(model->getID().Get(qen::ix::animations));
    if (names.empty()) return;
    auto at = std::find(names.begin(), names.end(), shown->animation());
    // The animation after the one playing is chosen, wrapping round to the first. An unknown or
    // Null current animation also gives the first. With names a, b and c, playing c gives a.
    at = at == names.end() || at + 1 == names.end() ? names.begin() : at + 1;
    shown->animation(*at);
}

// y, z, x in turn; the model is framed again, from its front.
void Viewer::turnUp() {
    // y goes to z, z goes to x, and anything else, x included, goes to y.
    m_settings.up = m_settings.up == 'y' ? 'z' : m_settings.up == 'z' ? 'x' : 'y';
    frameModel();
}

void Viewer::update() {
    if (qen::Keyboard::keyPressed(qen::Keyboard::KEY_ESCAPE)) quit();
    if (qen::Mouse::btnPressed(qen::Mouse::BTN_LEFT)) {
        m_yaw -= static_cast<float>(qen::Mouse::deltax()) * TURN_PER_PIXEL;
        // Pitch is clamped on every drag, so a long drag stops at the limit instead of turning
        // over.
        m_pitch = std::clamp(m_pitch + static_cast<float>(qen::Mouse::deltay()) * TURN_PER_PIXEL, -PITCH_LIMIT, PITCH_LIMIT);
    }
    // Only the wheel's direction counts, one step per update however far it moved: a positive
    // delta moves the camera in by 0.9.
    if (const int wheel = qen::Mouse::deltaz()) m_distance *= std::pow(ZOOM_STEP, static_cast<float>(wheel > 0 ? 1 : -1));
    if (pressed('a', m_heldA)) nextAnimation();
    if (pressed('w', m_heldW)) m_wireframe = !m_wireframe;
    if (pressed('b', m_heldB)) m_bones = !m_bones;
    if (pressed('n', m_heldN)) m_normals = !m_normals;
    if (pressed('u', m_heldU) && !m_settings.picture) turnUp();
    // The camera is placed before the scene updates, so the frame uses this update's input.
    placeCamera();
    if (qen::Scene* scene = qen::Scene::current()) scene->update();
}

void Viewer::draw() {
    if (m_settings.picture) {
        drawPicture();
        drawOverlay();
        return;
    }
    // Wire frames apply only to the scene. Fill is restored afterwards so the debugging lines and
    // the overlay draw normally.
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
    // Normals are drawn a twentieth of the radius long, whatever the model's scale.
    const float length = m_radius * 0.05f;
    // Pushing these attributes brings lighting and texturing back for the next frame.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    modelSpace(*model, upright(m_settings.up));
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
    // With depth testing off, joints inside the body still show.
    glDisable(GL_DEPTH_TEST);
    glPointSize(6);
    modelSpace(*model, upright(m_settings.up));
    glColor3f(1, 0.8f, 0.1f);
    glBegin(GL_POINTS);
    for (const OID& name : qen::attributeKeys(model->getID().Get(qen::ix::bones))) {
        const qen::Bone* bone = model->bone(name);
        if (!bone) continue;
        // The bind pose's origin is where the inverse carries to the origin.
        qen::Matrix pose = bone->m_inverse;
        const qen::Vector3D origin(-pose[12], -pose[13], -pose[14]);
        const qen::Matrix* posed = shown->boneMatrix(bone->m_index);
        // A joint with no posed matrix is drawn at its bind origin.
        const qen::Vector3D at = posed ? *posed * origin : origin;
        glVertex3f(at.x, at.y, at.z);
    }
    glEnd();
    glPopMatrix();
    glPopAttrib();
}

// The picture as large as the window holds it, in its own proportions.
void Viewer::drawPicture() const {
    qen::Texture* picture = qen::Resource::get<qen::Texture>(modelName());
    // Nothing is drawn for a failed or empty picture; the overlay still shows the reason.
    if (!picture || picture->failed() || picture->width() <= 0 || picture->height() <= 0) return;
    const qen::Overlay overlay;
    const qen::ViewportSize window = qen::viewportSize();
    // The scale is the smaller of the two fits. A 256 × 128 picture in an 800 × 600 window scales
    // by min(3.125, 4.6875) = 3.125 to 800 × 400, placed at x 0, y 100.
    const float scale = std::min(static_cast<float>(window.width) / static_cast<float>(picture->width()),
                                 static_cast<float>(window.height) / static_cast<float>(picture->height()));
    const float w = static_cast<float>(picture->width()) * scale, h = static_cast<float>(picture->height()) * scale;
    const float x = (static_cast<float>(window.width) - w) / 2, y = (static_cast<float>(window.height) - h) / 2;
    picture->bind(0);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(1, 0);
    glVertex2f(x + w, y);
    glTexCoord2f(1, 1);
    glVertex2f(x + w, y + h);
    glTexCoord2f(0, 1);
    glVertex2f(x, y + h);
    glEnd();
    picture->unbind();
}

void Viewer::drawOverlay() const {
    qen::Font* font = qen::Resource::get<qen::Font>(OID("overlay"));
    if (!font) return;
    const qen::Overlay overlay;
    const float top = static_cast<float>(qen::GameWindow::height()) - 20;
    // A failure replaces the status line, so only one line is ever drawn.
    if (!m_failure.empty()) {
        glColor3f(1, 0.35f, 0.3f);
        glRasterPos2f(10, top);
        font->draw(m_failure.c_str());
        return;
    }
    char line[400];
    if (m_settings.picture) {
        const qen::Texture* picture = qen::Resource::get<qen::Texture>(modelName());
        std::snprintf(line, sizeof line, "%s  %d x %d", m_settings.file.c_str(), picture ? picture->width() : 0,
                      picture ? picture->height() : 0);
    } else {
        const qen::IModel* shown = instance();
        char playing[32] = "none";
        // The text stays "none" when the instance has no animation playing.
        if (shown && shown->animation() != Null) shown->animation().ToString(playing, sizeof playing);
        std::snprintf(line, sizeof line, "%s  playing %s  up %c  [A]nimation [W]ire [B]ones [N]ormals [U]p",
                      m_counts.c_str(), playing, m_settings.up);
    }
    glColor3f(1, 1, 1);
    glRasterPos2f(10, top);
    font->draw(line);
}

} // namespace view
