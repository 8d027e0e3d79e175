// libFuzzer target: every input is a WAV file read by a sound effect, up to the point where
// its samples would go to OpenAL.
#include <cstdint>

#define FUZZ_INPUT "input.wav"
#include "input_file.h"
#include "objectdb/tulve.h"
#include "src/audio/sound.h"
#include "src/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::writeInput(INPUT, data, size);
    qen::Sound sound(tulve::Null);
    sound.loadWAV(INPUT);
    qen::cout.str("");
    return 0;
}
