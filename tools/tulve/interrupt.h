// Ctrl-C in the interactive shell: it stops the statement that is running, or gives up the
// line being typed, and the session goes on with its database as the statement left it.
#pragma once

namespace tulve::shell {

// Installs the handler of SIGINT; a read it interrupts is not restarted.
void catchInterrupt();
// Whether Ctrl-C came since the last clearInterrupt().
bool interruptRequested();
// Forgets an earlier Ctrl-C, in the shell and in the parser.
void clearInterrupt();

} // namespace tulve::shell
