#include "file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace qen {

namespace {

std::ios::openmode modeFor(bool write) {
    return write ? (std::ios::out | std::ios::trunc | std::ios::binary) : (std::ios::in | std::ios::binary);
}

} // namespace

File::File(const char* path, bool write) { open(path, write); }

File::~File() {
    if (is_open()) std::fstream::close();
}

void File::open(const char* path, bool write) {
    if (is_open()) close();
    // The standard open clears the flags when it succeeds; ours keeps those set earlier.
    const auto earlier = rdstate();
    std::fstream::open(path, modeFor(write)); // sets the fail flag when it cannot
    setstate(earlier);
}

void File::close() { std::fstream::close(); }

int File::read(void* buffer, int count) {
    if (count <= 0) return 0;
    std::fstream::read(static_cast<char*>(buffer), count);
    return static_cast<int>(gcount());
}

int File::write(const void* buffer, int count) {
    if (count <= 0) return 0;
    std::fstream::write(static_cast<const char*>(buffer), count);
    return good() ? count : 0;
}

void File::seek(int64_t offset, bool read, bool relative) {
    const auto dir = relative ? std::ios::cur : std::ios::beg;
    if (read) {
        seekg(offset, dir);
    } else {
        seekp(offset, dir);
    }
}

int64_t File::position(bool read) {
    if (!is_open()) return -1;
    // The stream answers -1 while a flag is set, as after a read that hit the end.
    const auto state = rdstate();
    clear();
    const auto at = read ? tellg() : tellp();
    clear(state);
    return static_cast<int64_t>(at);
}

int64_t File::length() {
    if (!is_open()) return 0;
    // Measuring must work after a read ran into the end, and leave the flags as they were.
    const auto state = rdstate();
    clear();
    const auto here = tellg();
    seekg(0, std::ios::end);
    const auto size = tellg();
    seekg(here);
    clear(state);
    return size < 0 ? 0 : static_cast<int64_t>(size);
}

std::string lastExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t separator = path.find_last_of("/\\");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return "";
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::string unreadable(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return "there is no such file";
    if (std::filesystem::is_directory(status)) return "it is a folder";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::string("it cannot be read (") + std::strerror(errno) + ")";
    const bool empty = std::fgetc(file) == EOF;
    std::fclose(file);
    return empty ? "the file is empty" : "";
}

} // namespace qen
