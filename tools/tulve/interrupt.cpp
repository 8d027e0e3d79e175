/*
 * Records a Ctrl-C in a flag the shell polls, and passes it on to the parser at once.
 * catchInterrupt installs the handler, and clearInterrupt resets both the flag and the parser's
 * interrupt.
 */
#include "interrupt.h"

#include <signal.h>

#include <csignal>
#include <cstring>

#include "objectdb/interrupt.h"

namespace tulve::shell {

namespace {

// volatile sig_atomic_t lets the handler write it and the shell read it without a torn value.
volatile std::sig_atomic_t s_requested = 0;

void onInterrupt(int) {
    s_requested = 1;
    interruptParsing();
}

} // namespace

void catchInterrupt() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the line reader returns at once
    sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested() { return s_requested != 0; }

void clearInterrupt() {
    s_requested = 0;
    clearParsingInterrupt();
}

} // namespace tulve::shell
