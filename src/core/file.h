// Binary file access with byte counts, positions and the file's length.
#pragma once

#include <fstream>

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
    void seek(int offset, bool read, bool relative);
    int position(bool read);
    // The file's size in bytes; 0 when no file is open.
    int length();
    bool eof() const { return std::fstream::eof(); }
};

} // namespace qen
