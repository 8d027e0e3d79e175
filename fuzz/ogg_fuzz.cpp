// libFuzzer target: every input is a music file, opened from memory and decoded as the music
// streams it: area by area, the area taken after each fill, looping from the start at its end.
#include <cstdint>
#include <cstdio>

#include "sandbox.h"
#include "src/audio/oggstream.h"
#include "src/core/log.h"

namespace {

char workDirectory[] = "/tmp/ogg_fuzz.XXXXXX";

void removeWorkDirectory() { rmdir(workDirectory); }

// Areas decoded from one input: a few loops of a short stream, never for ever.
const int MOST_AREAS = 4;

// Where the sample sum goes, so that reading every sample is not optimised away.
volatile unsigned s_sink = 0;

} // namespace

// The Ogg Vorbis file library loses the list of serial numbers it began when a stream's
// headers turn out broken after the first page (8 bytes a time, out of our reach). Only this
// target is spared it: the tests, which open whole files, still see every leak of the library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::enterSandbox(workDirectory, removeWorkDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0; // a stream over no bytes cannot be made
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    qen::OggStream stream;
    if (stream.open(file)) {
        unsigned sum = 0;
        for (int i = 0; i < MOST_AREAS && !stream.ended(); ++i) {
            stream.decode(true);
            if (stream.size() < 0 || stream.size() > qen::OggStream::AREA_SIZE) std::abort();
            for (int k = 0; k < stream.size(); ++k) sum += static_cast<unsigned char>(stream.data()[k]);
            stream.consume();
        }
        s_sink = sum;
    }
    qen::cout.str("");
    return 0;
}
