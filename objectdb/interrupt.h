// Stopping the parses under way from outside, as the shell's Ctrl-C does: each stops before its
// next statement with the error INTERRUPTED, and what ran before it stays done.
#pragma once

namespace tulve {

// The parser's error code for a parse that was asked to stop; it follows Parser's own.
inline constexpr int INTERRUPTED = 19;

// Asks every parse under way to stop; safe in a signal handler. Stays asked until cleared.
void interruptParsing();
void clearParsingInterrupt();
bool parsingInterrupted();

} // namespace tulve
