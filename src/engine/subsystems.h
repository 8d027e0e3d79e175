// The one place that knows every subsystem: the start-up and shut-down orders, what a new GL
// context needs, and the instance kinds scenes can build.
#pragma once

namespace qen {

class Subsystems {
public:
    // Every subsystem's initialise in the fixed order; the server configuration has only the
    // keyboard, the window and the console. Network comes last and goes first, separately.
    static void initialise(bool server);
    static void finalise(bool server);
    // Scenes with every instance kind the engine knows, and the default scene.
    static void initialiseScenes();
    static void registerInstanceKinds();
    // The window's re-creation: GL objects go while the old context lives; what caches GL
    // state starts over in the new one.
    static void releaseContext();
    static void resetContext();
};

} // namespace qen
