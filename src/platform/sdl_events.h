// Where the message pump's events come from.
#pragma once

namespace qen::platform {

struct Event {
    enum Type { QUIT, KEY_DOWN, KEY_UP, BUTTON_DOWN, BUTTON_UP };
    Type type = QUIT;
    // A key's raw code (0..255: the virtual-key code, plus 128 for an extended key),
    // or a button: 1 left, 2 middle, 3 right.
    int code = 0;
};

// A source of events besides the system's own, such as a replay of scripted input.
class EventSource {
public:
    virtual ~EventSource() = default;
    virtual bool poll(Event& event) = 0;
};

// Takes the next waiting event: a quit for a stop signal first, then the installed source's,
// then the system's.
bool pollEvent(Event& event);
// Installs a source (null removes it); the caller keeps ownership.
void setEventSource(EventSource* source);

} // namespace qen::platform
