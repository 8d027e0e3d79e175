// A sound effect: a resource naming a WAV file, loaded on first use into one OpenAL
// buffer. Also the owner of the OpenAL device and context, which music shares.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <memory>
#include <string>

#include "src/core/index.h"
#include "src/world/resource.h"

namespace qen {

class Sound : public Resource {
public:
    explicit Sound(const tulve::OID& object) : Resource(object) {}
    ~Sound() override;

    // Opens the default device; without one the engine carries on silent.
    static void initialise();
    static void finalise();
    static tulve::OID location() { return ix::sounds; }

    // Loads the file named by filename once; a failed load is tried again next time.
    bool load();
    // Reads the changed file again into a new buffer, which every sound instance of this sound
    // then plays; empty when that worked, else why not, and the old buffer stays.
    std::string reload(const std::string& path);
    // Samples of 24 or 32 bits and floating-point samples are made 16-bit.
    bool loadFile(const char* path);
    // Reads the format and the samples of a PCM or floating-point WAV file; when it cannot,
    // failure() says why.
    bool loadWAV(const char* path);
    const std::string& failure() const { return m_failure; }

    bool loaded() const { return m_loaded; }
    ALuint buffer() const { return m_buffer; }

    static ALCdevice* s_device;
    static ALCcontext* s_context;

private:
    ALenum format() const;
    bool upload(const char* path, ALenum chosen);
    void replaceBuffer();

    int16_t m_channels = 0;
    int32_t m_rate = 0;
    int16_t m_bits = 0;
    bool m_floating = false; // the samples are floats
    bool m_loaded = false;
    uint32_t m_size = 0;
    std::unique_ptr<uint8_t[]> m_data; // held only between reading and uploading
    ALuint m_buffer = 0;
    std::string m_failure;
};

} // namespace qen
