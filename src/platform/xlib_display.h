// What happens when the X server goes away under a running game.
#pragma once

namespace qen::platform {

// From now on losing the X display writes one line to standard error and ends the program
// with status 1 at once: nothing is left that could be drawn or asked to stop.
void exitWhenDisplayLost();

} // namespace qen::platform
