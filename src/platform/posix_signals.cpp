/*
 * Turns SIGTERM and SIGINT into a flag that the handler sets and takeStopRequest clears.
 */
#include "posix_signals.h"

#include <csignal>

namespace qen::platform {

namespace {

volatile std::sig_atomic_t s_stopRequested = 0;

void requestStop(int) { s_stopRequested = 1; }

} // namespace

void catchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = requestStop;
    // SA_RESETHAND puts back the default action after one signal, so a second signal ends the
    // program.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool takeStopRequest() {
    if (!s_stopRequested) return false;
    s_stopRequested = 0;
    return true;
}

} // namespace qen::platform
