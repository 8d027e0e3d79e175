#include "sdl_events.h"

#include <SDL.h>

#include "posix_signals.h"
#include "sdl_keys.h"

namespace qen::platform {

namespace {

EventSource* s_source = nullptr;

Event make(Event::Type type, int code = 0) {
    Event e;
    e.type = type;
    e.code = code;
    return e;
}

// The event the pump wants from a system event; false for one it does not handle.
bool translate(const SDL_Event& e, Event& event) {
    switch (e.type) {
    case SDL_QUIT: event = make(Event::QUIT); return true;
    case SDL_WINDOWEVENT:
        // The close button quits the game.
        if (e.window.event != SDL_WINDOWEVENT_CLOSE) return false;
        event = make(Event::QUIT);
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int raw = rawKeyCode(e.key.keysym.scancode);
        if (raw < 0) return false;
        event = make(e.type == SDL_KEYDOWN ? Event::KEY_DOWN : Event::KEY_UP, raw);
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int button = e.button.button;
        if (button != SDL_BUTTON_LEFT && button != SDL_BUTTON_MIDDLE && button != SDL_BUTTON_RIGHT) return false;
        event = make(e.type == SDL_MOUSEBUTTONDOWN ? Event::BUTTON_DOWN : Event::BUTTON_UP, button);
        return true;
    }
    default: return false;
    }
}

bool systemEvent(Event& event) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (translate(e, event)) return true;
    }
    return false;
}

} // namespace

// A stop request goes first: scripted input must not hold it up.
bool pollEvent(Event& event) {
    if (takeStopRequest()) {
        event = make(Event::QUIT);
        return true;
    }
    return (s_source && s_source->poll(event)) || systemEvent(event);
}

void setEventSource(EventSource* source) { s_source = source; }

} // namespace qen::platform
