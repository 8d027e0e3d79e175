/*
 * Holds one process-wide, lock-free flag: interruptParsing sets it, clearParsingInterrupt resets
 * it and parsingInterrupted reads it.
 */
#include "interrupt.h"

#include <atomic>

namespace tulve {

namespace {

std::atomic<bool> s_interrupted = false;
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");

} // namespace

void interruptParsing() { s_interrupted = true; }

void clearParsingInterrupt() { s_interrupted = false; }

bool parsingInterrupted() { return s_interrupted; }

} // namespace tulve
