// libFuzzer target: every input is a replay file of scripted input, read as --replay reads it.
#include <cstdint>
#include <string>

#define FUZZ_INPUT "input.replay"
#include "input_file.h"
#include "replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::writeInput(INPUT, data, size);
    host::Replay replay;
    std::string error;
    if (replay.load(INPUT, error)) replay.quitAfter(100);
    return 0;
}
