// Little-endian numbers appended to a byte string, for the file writers.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace contentgen {

// The low size bytes of value, lowest first; size is at most 4.
inline void putLE(std::string& out, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// False when the file cannot be written whole.
inline bool saveFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    return static_cast<bool>(file.flush());
}

} // namespace contentgen
