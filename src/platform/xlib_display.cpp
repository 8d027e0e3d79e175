#include "xlib_display.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qen::platform {

namespace {

void say(const char* text) {
    if (::write(STDERR_FILENO, text, std::strlen(text)) < 0) return; // nowhere left to say it
}

// Xlib calls this when the connection breaks and ends the program itself if it returns. Its
// own way out runs exit handlers, which can wait for ever on threads and on the dead display.
int displayLost(Display*) {
    say(program_invocation_short_name);
    say(": lost the connection to the display\n");
    ::_exit(1);
}

} // namespace

void exitWhenDisplayLost() { XSetIOErrorHandler(displayLost); }

} // namespace qen::platform
