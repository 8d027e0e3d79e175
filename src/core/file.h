// Binary file access with byte counts, positions and the file's length.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace qen {

class File : public std::fstream {
public:
    File() = default;
    File(const char* path, bool write);
    ~File() override;

    void open(const char* path, bool write);
    bool open() const { return is_open(); }
    void close();
    int read(void* buffer, int count);
    int write(const void* buffer, int count);
    char get() { return static_cast<char>(std::fstream::get()); }
    char peek() { return static_cast<char>(std::fstream::peek()); }
    void unget() { std::fstream::unget(); }
    // Offsets, positions and lengths are 64-bit: files may exceed 2 GiB.
    void seek(int64_t offset, bool read, bool relative);
    // After a read that ran into the end, the read position is the file's size.
    int64_t position(bool read);
    // The file's size in bytes; 0 when no file is open.
    int64_t length();
    bool eof() const { return std::fstream::eof(); }
};

// The last extension of the path's last component, lower case and with its dot: ".ms3d" for
// "a.x/Walk.MS3D"; empty when that component has none.
std::string lastExtension(const std::string& path);

// Why the bytes of a file cannot be had: "there is no such file", "it is a folder", "the file is
// empty" or "it cannot be read (REASON)"; empty when it opens and holds something.
std::string unreadable(const std::string& path);

} // namespace qen
