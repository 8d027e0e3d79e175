/*
 * Starts and stops every engine subsystem in a fixed order, with a short path for a server that
 * brings up only the keyboard, the window and the console. The window is handed the release and
 * reset steps it runs around a new GL context. Scenes are given the instance kinds they can build
 * as a callback. Finalise takes things down roughly in reverse order, so each subsystem goes
 * before the ones it was built on.
 */
#include "subsystems.h"

#include "src/audio/isound.h"
#include "src/audio/music.h"
#include "src/audio/sound.h"
#include "src/core/log.h"
#include "src/engine/console.h"
#include "src/input/controls.h"
#include "src/input/joystick.h"
#include "src/input/keyboard.h"
#include "src/input/mouse.h"
#include "src/input/wiimote.h"
#include "src/model/imodel.h"
#include "src/model/model.h"
#include "src/render/camera.h"
#include "src/render/iparticlesrc.h"
#include "src/render/iprimitive.h"
#include "src/render/isprite.h"
#include "src/render/itext.h"
#include "src/render/material.h"
#include "src/render/particles.h"
#include "src/render/shader.h"
#include "src/render/skybox.h"
#include "src/render/sprite.h"
#include "src/render/texture.h"
#include "src/window/extensions.h"
#include "src/window/fseffects.h"
#include "src/window/window.h"
#include "src/world/atmosphere.h"
#include "src/world/ilight.h"
#include "src/world/instance.h"
#include "src/world/lighting.h"
#include "src/world/resource.h"
#include "src/world/scene.h"

namespace qen {

void Subsystems::initialise(bool server) {
    // Registered before GameWindow::initialise, and on both paths, so the window has both steps
    // from its first context on.
    GameWindow::contextSteps({&releaseContext, &resetContext});
    // The server path is taken down in exactly the reverse of this order by finalise.
    if (server) {
        Keyboard::initialise();
        GameWindow::initialise();
        Console::initialise();
        return;
    }
    // The log comes up first and goes last, so it brackets every other subsystem's start and end.
    Log::initialise();
    Keyboard::initialise();
    GameWindow::initialise();
    Extensions::initialise();
    FSEffects::initialise();
    Resource::initialise();
    // Scenes come up before instances and are torn down before them in finalise.
    initialiseScenes();
    Instance::initialise();
    Console::initialise();
    Lighting::initialise();
    Camera::initialise();
    Texture::initialise();
    Material::initialise();
    Model::initialise();
    Shader::initialise();
    Sprite::initialise();
    SkyBox::initialise();
    Mouse::initialise();
    Particles::initialise();
    Sound::initialise();
    Music::initialise();
    Atmosphere::initialise();
    Joystick::initialise();
    Wiimote::initialise();
    Controls::initialise();
    // Last, after every subsystem exists: Game's constructor declared the preset scene before its
    // scripts ran, and it is built only now.
    Scene::buildPreset();
}

void Subsystems::finalise(bool server) {
    if (server) {
        Console::finalise();
        GameWindow::finalise();
        Keyboard::finalise();
        return;
    }
    Controls::finalise();
    Wiimote::finalise();
    Joystick::finalise();
    Atmosphere::finalise();
    Music::finalise();
    Particles::finalise();
    Mouse::finalise();
    SkyBox::finalise();
    Sprite::finalise();
    Model::finalise();
    Material::finalise();
    Texture::finalise();
    // Before the instances: a scene going clears its octree, which touches the instances in it.
    Scene::finalise();
    Instance::finalise();
    Resource::finalise();
    Sound::finalise();
    Camera::finalise();
    Lighting::finalise();
    Console::finalise();
    FSEffects::finalise();
    GameWindow::finalise();
    Keyboard::finalise();
    Log::finalise();
}

// Scene::initialise is given registerInstanceKinds to call, rather than having the kinds
// registered here.
void Subsystems::initialiseScenes() { Scene::initialise(&registerInstanceKinds); }

void Subsystems::registerInstanceKinds() {
    Scene::regInstance<ILight>();
    Scene::regInstance<IModel>();
    Scene::regInstance<IParticleSrc>();
    Scene::regInstance<IPrimitive>();
    Scene::regInstance<ISprite>();
    Scene::regInstance<IText>();
    Scene::regInstance<ISound>();
}

// Resources keep what they loaded and give up only their GL objects.
void Subsystems::releaseContext() { Resource::releaseAll(); }

// The new context has GL's initial state: nothing is bound and the lights start over.
void Subsystems::resetContext() {
    // Resources get their GL objects back first. Then the cached current texture, shader and
    // material are cleared, so the next bind of each reaches GL instead of being skipped as
    // already bound.
    Resource::restoreAll();
    Texture::reset();
    Shader::s_current = nullptr;
    Material::s_current = nullptr;
    Lighting::reset();
    Atmosphere::reset();
    Mouse::reset();
}

} // namespace qen
