// The system tick count, in milliseconds.
#pragma once

#include <cstdint>

namespace qen::platform {

class TickSource {
public:
    virtual ~TickSource() = default;
    virtual uint32_t ticks() = 0;
};

uint32_t ticks();
// Installs a source of ticks in place of the system's (null restores it); the caller keeps ownership.
void setTickSource(TickSource* source);

} // namespace qen::platform
