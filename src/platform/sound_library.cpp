#include "sound_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace qen::platform {

namespace {

using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void quietSoundLibraries() {
    ::setenv("ALSOFT_LOGLEVEL", "0", 0);
    // OpenAL Soft opens ALSA by itself; the library is loaded here first, and kept, so that the
    // handler set now is the one it meets.
    static void* const s_alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!s_alsa) return;
    const auto setHandler = reinterpret_cast<int (*)(AlsaErrorHandler)>(::dlsym(s_alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(&ignoreAlsaError);
}

} // namespace qen::platform
