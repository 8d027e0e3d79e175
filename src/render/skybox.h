// A cube of six textures drawn around each camera before anything else of the frame. Which
// sky box is shown, whether one is shown and how far it follows the camera are settings in
// QEN.skybox; the sky boxes themselves are resources under QEN.skyboxes, one texture a face.
#pragma once

#include "src/world/resource.h"

namespace qen {

class SkyBox : public Resource {
public:
    using Resource::Resource;

    static tulve::OID location();
    static void initialise();
    static void finalise() {}

    static bool enabled();
    static void enabled(bool on);
    static float movespeed();
    static void movespeed(float m);
    // The sky box in use: QEN.skybox.cur, else the default one, else none.
    static SkyBox* current();
    static void current(SkyBox* box);
    // Draws the current sky box around the camera being applied, while the view holds only
    // the camera's rotation. Reads every setting afresh: nothing is kept between frames.
    static void draw();

private:
    static void drawFaces(const SkyBox& box);
};

} // namespace qen
