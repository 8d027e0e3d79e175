// The system's display: the video system, one window with its GL context, the pointer.
#pragma once

#include <string>

struct SDL_Window;

namespace qen::platform {

// Starts the video system (windows, their events, the pointer); false with the reason in error.
// It stops again when stopVideo has been called as often as startVideo succeeded.
bool startVideo(std::string& error);
void stopVideo();

// The desktop's size in pixels; false when the video system is not started.
bool desktopSize(int& width, int& height);
// Whether the display has a mode of exactly this size and colour depth for a full-screen
// window. The switch itself happens when such a window is created and is undone, back to
// the desktop mode, when it is destroyed.
bool fullScreenModeExists(int width, int height, int colourBits);
// Whether a window can have a GL context with this many samples a pixel (at least).
bool multisampleFormatExists(int samples, int depthBits);

struct WindowSpec {
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
    bool fullScreen = false; // borderless at 0,0 in the display mode of the window's size
    int colourBits = 32;
    int depthBits = 16;
    int samples = 0; // 0: a plain pixel format
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// A window with a double-buffered GL context, current on the calling thread while it exists.
class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() { destroy(); }

    // False with the reason in error; nothing is left half made.
    bool create(const WindowSpec& spec, std::string& error);
    void destroy();
    bool exists() const { return m_context != nullptr; }
    void title(const char* text);
    // The rectangle of the whole window on the desktop, caption and border included.
    Rect outerRect() const;
    // The size in pixels of what GL draws into; 0 by 0 without a window.
    void drawableSize(int& width, int& height) const;
    void swap();

private:
    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
};

// The system pointer: shown or hidden over our window, its desktop position, moving it.
void showPointer(bool shown);
void pointerPosition(int& x, int& y);
void warpPointer(int x, int y);

// The address of a GL function of the current context, or null.
void* glProcAddress(const char* name);

} // namespace qen::platform
