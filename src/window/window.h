// The game's one window and its GL context, made from QEN.window and re-made when the size,
// colour depth or full-screen flag changes; the title and clear colour change in place.
#pragma once

#include <string>

#include "objectdb/object.h"
#include "src/platform/sdl_window.h"
#include "src/world/colour.h"

namespace qen {

class GameWindow : public tulve::Triggerable {
public:
    // Creates the window and context; the first call also fills in defaults and starts watching
    // the attributes. The server configuration has no window: there it does nothing.
    static void initialise();
    static void finalise();
    // Puts back the attributes of a refused size, clears the frame and loads the identity
    // modelview matrix; endFrame shows the frame.
    static void beginFrame();
    static void endFrame();
    // The GL viewport over the whole window.
    static void resetViewport();
    // Whether a window with a GL context exists; without one, the GL steps do nothing.
    static bool exists() { return s_window.exists(); }
    // Why there is no window, as the message stream said it; empty while there is one.
    static const std::string& failure() { return s_failure; }
    static platform::Rect outerRect() { return s_window.outerRect(); }
    // What GL really draws into, whatever the attributes say.
    static void drawableSize(int& width, int& height) { s_window.drawableSize(width, height); }

    static int width();
    static int height();
    static int colourDepth();
    static int depthBuffer();
    static bool fullScreen();
    static std::string title();
    // The clear colour's r, g, b with alpha 1.
    static Colour clearColour();
    // Writers set the attributes, so the window follows through its handler.
    static void resolution(int width, int height);
    static void position(int x, int y);
    static void depthBuffer(int bits);
    static void fullScreen(bool on);
    static void title(const char* text);
    // Sets r, g and b of clearcolour (made when missing); alpha is not kept.
    static void clearColour(const Colour& colour);
    // Whether width, height and colour depth are one of the allowed resolutions.
    static bool validRes();

    // What a re-creation does beyond the window: release every GL object while the old context
    // lives, then reset whatever caches GL state in the new one. The engine lists both steps.
    struct ContextSteps {
        void (*release)() = nullptr;
        void (*reset)() = nullptr;
    };
    static void contextSteps(const ContextSteps& steps) { s_contextsteps = steps; }

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;

private:
    GameWindow();
    static void fillDefaults();
    static bool createWindow(const std::string& caption);
    static int probeSamples();
    static void setGLState();
    static void evtResolution();
    static void evtClearCol();
    static void evtTitle(const tulve::OID& value);
    // Puts back the size, colour depth and full-screen flag the window was made with.
    static void restoreMade();

    static bool s_hasinit;
    static GameWindow* s_gamewin;
    static int s_samples;          // samples of the multisample format the probe found
    static bool s_hasmultisample;  // whether windows are made with that format
    static bool s_hasvideo;        // whether the display could be opened
    static std::string s_failure;  // why the display or the window could not be opened
    static bool s_creating;        // the window is being made: changes it meets are part of it
    static bool s_refused;         // the attributes ask for a size the window refused
    static platform::Window s_window;
    static platform::WindowSpec s_made; // what the window in use was made with
    static ContextSteps s_contextsteps;
};

} // namespace qen
