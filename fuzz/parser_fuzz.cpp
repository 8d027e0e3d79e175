// libFuzzer target: every input is script text run by a parser on a fresh database.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <unistd.h>

#include "objectdb/tulve.h"

namespace {

// Swallows everything the database prints, so a run stays quiet and fast.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

NullBuffer nullBuffer;
char workDirectory[] = "/tmp/parser_fuzz.XXXXXX";

void removeWorkDirectory() { rmdir(workDirectory); }

} // namespace

// "%include" opens whatever a relative name finds, so the run works in an empty directory
// of its own. Corpus and artifact paths given to the fuzzer must therefore be absolute.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (mkdtemp(workDirectory) == nullptr || chdir(workDirectory) != 0) {
        std::perror("parser_fuzz: cannot work in a temporary directory");
        std::exit(1);
    }
    std::atexit(removeWorkDirectory);
    std::cout.rdbuf(&nullBuffer);
    std::cerr.rdbuf(&nullBuffer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tulve::Initialise();
    {
        tulve::Parser parser;
        parser << text.c_str();
    }
    tulve::Finalise();
    return 0;
}
