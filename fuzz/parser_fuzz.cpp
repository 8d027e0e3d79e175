// libFuzzer target: every input is script text run by a parser on a fresh database.
#include <cstdint>
#include <string>
#include <unistd.h>

#include "objectdb/tulve.h"
#include "sandbox.h"

namespace {

char workDirectory[] = "/tmp/parser_fuzz.XXXXXX";

void removeWorkDirectory() { rmdir(workDirectory); }

} // namespace

// "%include" opens whatever a relative name finds, so the run works in an empty directory.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::enterSandbox(workDirectory, removeWorkDirectory);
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
