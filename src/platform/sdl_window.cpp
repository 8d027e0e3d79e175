#include "sdl_window.h"

#include <SDL.h>

#include <cstring>

#include "xlib_display.h"

namespace qen::platform {

namespace {

const int DISPLAY = 0; // the primary display
// Real displays only: SDL would otherwise fall back to drawing off screen, where nobody sees
// the game. Wayland is tried only where one is named, so that its library's complaint about a
// missing session does not reach standard error. SDL_VIDEODRIVER in the environment still
// chooses another.
bool named(const char* variable) {
    const char* value = SDL_getenv(variable);
    return value && value[0] != 0;
}

// The GL attributes SDL chooses a window's pixel format by; they must be set before the window exists.
void choosePixelFormat(const WindowSpec& spec) {
    const bool highColour = spec.colourBits > 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, highColour ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, highColour ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, highColour ? 8 : 5);
    // A multisample format is asked for with an alpha channel, a plain one without.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, spec.samples > 0 ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, spec.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, spec.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, spec.samples);
}

bool modeMatches(const SDL_DisplayMode& mode, int width, int height, int colourBits) {
    // A 24-bit mode keeps each pixel in 32 bits, and is what a depth of 32 asks for.
    const bool bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format)) == colourBits ||
                      static_cast<int>(SDL_BYTESPERPIXEL(mode.format)) * 8 == colourBits;
    return mode.w == width && mode.h == height && bits;
}

} // namespace

bool startVideo(std::string& error) {
    const bool x11 = named("DISPLAY"), wayland = named("WAYLAND_DISPLAY");
    if (!x11 && !wayland && !named("SDL_VIDEODRIVER")) {
        error = "no display is named (DISPLAY is not set)";
        return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, !wayland ? "x11" : x11 ? "x11,wayland" : "wayland");
    // Stop signals are the game's own (posix_signals.h).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = x11 ? std::string("cannot connect to the display ") + SDL_getenv("DISPLAY") : SDL_GetError();
        return false;
    }
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) exitWhenDisplayLost();
    SDL_DisableScreenSaver();
    return true;
}

void stopVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

bool desktopSize(int& width, int& height) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(DISPLAY, &mode) != 0) return false;
    width = mode.w;
    height = mode.h;
    return true;
}

bool fullScreenModeExists(int width, int height, int colourBits) {
    const int count = SDL_GetNumDisplayModes(DISPLAY);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(DISPLAY, i, &mode) == 0 && modeMatches(mode, width, height, colourBits)) return true;
    }
    return false;
}

bool multisampleFormatExists(int samples, int depthBits) {
    WindowSpec spec;
    spec.depthBits = depthBits;
    spec.samples = samples;
    choosePixelFormat(spec);
    // A format exists when a hidden trial window and its context can be made with it.
    SDL_Window* current = SDL_GL_GetCurrentWindow();
    SDL_GLContext currentContext = SDL_GL_GetCurrentContext();
    SDL_Window* trial = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!trial) return false;
    SDL_GLContext context = SDL_GL_CreateContext(trial);
    if (context) SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(trial);
    if (current) SDL_GL_MakeCurrent(current, currentContext);
    return context != nullptr;
}

bool Window::create(const WindowSpec& spec, std::string& error) {
    destroy();
    choosePixelFormat(spec);
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (spec.fullScreen) flags |= SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS;
    m_window = SDL_CreateWindow(spec.title.c_str(), spec.x, spec.y, spec.width, spec.height, flags);
    if (!m_window) {
        error = SDL_GetError();
        return false;
    }
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        error = SDL_GetError();
        destroy();
        return false;
    }
    return true;
}

void Window::destroy() {
    if (m_context) SDL_GL_DeleteContext(m_context);
    // Destroying a full-screen window gives the display its desktop mode back.
    if (m_window) SDL_DestroyWindow(m_window);
    m_context = nullptr;
    m_window = nullptr;
}

void Window::title(const char* text) {
    if (m_window) SDL_SetWindowTitle(m_window, text);
}

Rect Window::outerRect() const {
    Rect r;
    if (!m_window) return r;
    SDL_GetWindowPosition(m_window, &r.x, &r.y);
    SDL_GetWindowSize(m_window, &r.width, &r.height);
    // Without a window manager there is no border, and SDL may say it cannot tell.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(m_window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    r.x -= left;
    r.y -= top;
    r.width += left + right;
    r.height += top + bottom;
    return r;
}

void Window::drawableSize(int& width, int& height) const {
    width = height = 0;
    if (m_window) SDL_GL_GetDrawableSize(m_window, &width, &height);
}

void Window::swap() {
    if (m_context) SDL_GL_SwapWindow(m_window);
}

void showPointer(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void pointerPosition(int& x, int& y) { SDL_GetGlobalMouseState(&x, &y); }

void warpPointer(int x, int y) { SDL_WarpMouseGlobal(x, y); }

void* glProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

} // namespace qen::platform
