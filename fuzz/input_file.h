// The set-up of a fuzz target whose reader takes a path: each input is written as the file
// FUZZ_INPUT in a sandbox of the run's own, removed with the sandbox at exit. A target
// defines FUZZ_INPUT and includes this once; it then defines only LLVMFuzzerTestOneInput.
#pragma once

#include <unistd.h>

#include <cstdio>

#include "sandbox.h"

namespace {

char workDirectory[] = "/tmp/" FUZZ_INPUT ".XXXXXX";
const char* const INPUT = FUZZ_INPUT;

void removeWorkDirectory() {
    std::remove(INPUT);
    rmdir(workDirectory);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::enterSandbox(workDirectory, removeWorkDirectory);
    return 0;
}
