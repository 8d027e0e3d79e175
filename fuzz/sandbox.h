// What every fuzz target does once before its first input: work in an empty directory of
// its own (so corpus and artifact paths given to the fuzzer must be absolute) and silence
// the standard streams, so a run stays quiet and fast.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <streambuf>

namespace fuzzing {

// Swallows everything written to it.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Makes a directory from pattern (ending in XXXXXX, rewritten in place) and works there;
// cleanup runs at exit. A directory that cannot be made ends the run.
inline void enterSandbox(char* pattern, void (*cleanup)()) {
    static NullBuffer nullBuffer;
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
        std::perror("fuzz: cannot work in a temporary directory");
        std::exit(1);
    }
    std::atexit(cleanup);
    std::cout.rdbuf(&nullBuffer);
    std::cerr.rdbuf(&nullBuffer);
}

// Readers that take a path get each input as this file in the sandbox.
inline void writeInput(const char* path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace fuzzing
