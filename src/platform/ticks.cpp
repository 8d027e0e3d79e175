/*
 * Gives milliseconds from an installed TickSource, else from a steady clock counted from its first
 * read.
 */
#include "ticks.h"

#include <chrono>

namespace qen::platform {

namespace {

TickSource* s_source = nullptr;

uint32_t systemTicks() {
    using namespace std::chrono;
    // The first call fixes zero; the 32-bit count wraps after about 49.7 days.
    static const auto START = steady_clock::now();
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - START).count());
}

} // namespace

uint32_t ticks() { return s_source ? s_source->ticks() : systemTicks(); }

void setTickSource(TickSource* source) { s_source = source; }

} // namespace qen::platform
