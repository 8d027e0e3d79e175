#include "skybox.h"

#include <GL/gl.h>

#include "camera.h"
#include "src/world/lighting.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/render/texture.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

namespace {

const int CORNERS = 4;

// One face: the texture attribute, then each corner as texture coordinate and position. Every
// face winds counter-clockwise seen from inside, so back-face culling keeps it, and shows its
// picture the right way round from inside: s runs to the viewer's right, t up.
struct Face {
    const OID* name;
    struct {
        float s, t, x, y, z;
    } corner[CORNERS];
};

const Face FACES[] = {
    {&ix::front, {{0, 1, -5, 5, -5}, {0, 0, -5, -5, -5}, {1, 0, 5, -5, -5}, {1, 1, 5, 5, -5}}},
    {&ix::back, {{1, 1, -5, 5, 5}, {0, 1, 5, 5, 5}, {0, 0, 5, -5, 5}, {1, 0, -5, -5, 5}}},
    {&ix::left, {{0, 0, -5, -5, 5}, {1, 0, -5, -5, -5}, {1, 1, -5, 5, -5}, {0, 1, -5, 5, 5}}},
    {&ix::right, {{1, 0, 5, -5, 5}, {1, 1, 5, 5, 5}, {0, 1, 5, 5, -5}, {0, 0, 5, -5, -5}}},
    {&ix::top, {{0, 0, -5, 5, 5}, {1, 0, -5, 5, -5}, {1, 1, 5, 5, -5}, {0, 1, 5, 5, 5}}},
    {&ix::bottom, {{0, 1, -5, -5, 5}, {0, 0, 5, -5, 5}, {1, 0, 5, -5, -5}, {1, 1, -5, -5, -5}}},
};

OID settings() { return QEN.Get(ix::skybox); }

Texture* faceTexture(const SkyBox& box, const OID& face) { return Resource::convert<Texture>(box.getID().Get(face)); }

} // namespace

OID SkyBox::location() { return ix::skyboxes; }

void SkyBox::initialise() {
    DB::child(QEN, ix::skyboxes);
    DB::child(QEN, ix::skybox);
}

bool SkyBox::enabled() { return settings().Get(ix::enabled).toBool(); }

void SkyBox::enabled(bool on) { settings().Set(ix::enabled, on ? tulve::True : tulve::False); }

float SkyBox::movespeed() { return static_cast<float>(settings().Get(ix::movespeed)); }

void SkyBox::movespeed(float m) { settings().Set(ix::movespeed, OID(m)); }

SkyBox* SkyBox::current() { return Resource::convert<SkyBox>(settings().Get(ix::cur)); }

void SkyBox::current(SkyBox* box) { settings().Set(ix::cur, box ? box->getID() : tulve::Null); }

void SkyBox::draw() {
    if (!enabled()) return;
    glPushMatrix();
    // Centred on (1 - movespeed) times the camera's position: 0 stays with the viewer, 1 stays put.
    const Camera* camera = Camera::applied();
    const Vector3D p = camera ? camera->position() : Vector3D();
    const float m = movespeed();
    glTranslatef(-m * p.x, -m * p.y, -m * p.z);
    if (const SkyBox* box = current()) drawFaces(*box);
    glPopMatrix();
}

// The depth test is off, so the cube leaves the depth buffer as the camera cleared it.
void SkyBox::drawFaces(const SkyBox& box) {
    const Lighting::Unlit unlit;
    glDisable(GL_DEPTH_TEST);
    for (const Face& face : FACES) {
        Texture* texture = faceTexture(box, *face.name);
        if (!texture) continue; // a face without a texture is left out
        texture->bind(0);
        glBegin(GL_QUADS);
        for (const auto& c : face.corner) {
            glTexCoord2f(c.s, c.t);
            glVertex3f(c.x, c.y, c.z);
        }
        glEnd();
    }
    if (Texture* bottom = faceTexture(box, ix::bottom)) bottom->unbind();
    glEnable(GL_DEPTH_TEST);
}

} // namespace qen
