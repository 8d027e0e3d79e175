// libFuzzer target: every input is a picture file read by one image reader, chosen at build
// time by IMAGE_READER with the file name FUZZ_INPUT.
#include <cstdint>

#include "input_file.h"
#include "src/core/log.h"
#include "src/render/image.h"

namespace {

// Where the pixel sum goes, so that reading every pixel is not optimised away.
volatile unsigned s_sink = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::writeInput(INPUT, data, size);
    qen::Image image;
    if (qen::IMAGE_READER(INPUT, image) == 0) {
        // A picture that was accepted is read through to its last byte.
        const size_t bytes = static_cast<size_t>(image.width) * image.height * (image.bpp / 8);
        unsigned sum = 0;
        for (size_t i = 0; i < bytes; ++i) sum += image.pixels[i];
        s_sink = sum;
    }
    qen::cout.str("");
    return 0;
}
