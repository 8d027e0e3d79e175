// Whole files read in one go, for loaders that parse from memory.
#pragma once

#include <cstddef>
#include <memory>

namespace qen::platform {

// The bytes of a regular file in one allocation of its size, read with as few system calls as
// the file allows; false (nothing kept) when it cannot be opened, is no regular file, or cannot
// be read. A file that shrinks while it is read keeps what was there.
bool readWholeFile(const char* path, std::unique_ptr<unsigned char[]>& data, size_t& size);

} // namespace qen::platform
