// Stop requests from outside: SIGTERM and SIGINT become a quit that the event pump hands out.
#pragma once

namespace qen::platform {

// From now on the first SIGTERM or SIGINT asks the game to stop; a second one, while the
// first is not yet handled, ends the program at once as it would without this.
void catchStopSignals();
// True once for each stop request that arrived.
bool takeStopRequest();

} // namespace qen::platform
