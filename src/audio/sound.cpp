#include "sound.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "objectdb/tstring.h"
#include "src/core/log.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

ALCdevice* Sound::s_device = nullptr;
ALCcontext* Sound::s_context = nullptr;

namespace {

// Little-endian fields read one after another; a field the file does not hold
// leaves the reader failed, so nothing is taken from bytes that were not read.
class WavReader {
public:
    explicit WavReader(const char* path) : m_file(std::fopen(path, "rb")) {}
    ~WavReader() {
        if (m_file) std::fclose(m_file);
    }
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    bool open() const { return m_file != nullptr; }
    bool tag(const char* expected) {
        char text[4];
        return bytes(text, 4) && std::memcmp(text, expected, 4) == 0;
    }
    uint32_t number(int size) {
        uint8_t b[4] = {};
        if (!bytes(b, size)) return 0;
        uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | b[i];
        return value;
    }
    void skip(int size) { number(size); }
    bool bytes(void* to, size_t size) {
        m_ok = m_ok && std::fread(to, 1, size, m_file) == size;
        return m_ok;
    }
    bool ok() const { return m_ok; }
    // Bytes between the current place and the end of the file.
    long remaining() {
        const long here = std::ftell(m_file);
        std::fseek(m_file, 0, SEEK_END);
        const long end = std::ftell(m_file);
        std::fseek(m_file, here, SEEK_SET);
        return end - here;
    }

private:
    std::FILE* m_file;
    bool m_ok = true;
};

const int PCM = 1;

} // namespace

// The device is opened with no attributes; a device without a usable context is given up.
void Sound::initialise() {
    s_device = alcOpenDevice(nullptr);
    if (s_device) s_context = alcCreateContext(s_device, nullptr);
    if (s_device && !s_context) {
        alcCloseDevice(s_device);
        s_device = nullptr;
    } else if (s_context && !alcMakeContextCurrent(s_context)) {
        alcDestroyContext(s_context);
        alcCloseDevice(s_device);
        s_context = nullptr;
        s_device = nullptr;
    }
    if (QEN.Get(ix::sounds) == tulve::Null) QEN.Set(ix::sounds, OID::Create());
}

void Sound::finalise() {
    alcMakeContextCurrent(nullptr);
    if (s_context) alcDestroyContext(s_context);
    if (s_device) alcCloseDevice(s_device);
    s_context = nullptr;
    s_device = nullptr;
}

Sound::~Sound() {
    if (m_buffer != 0) alDeleteBuffers(1, &m_buffer);
}

bool Sound::load() {
    if (m_loaded) return true;
    const std::string path = static_cast<const char*>(tulve::tstring(getID().Get(ix::filename)));
    m_loaded = loadFile(path.c_str());
    return m_loaded;
}

bool Sound::loadFile(const char* path) {
    cout << "Loading sound '" << path << "'\n";
    const bool read = std::strstr(path, ".wav") && loadWAV(path);
    if (!read) cout << ERR << "Failed to load sound '" << path << "'\n";
    replaceBuffer();
    if (!read) return false;
    cout << DEV << "SOUND EFFECT: Bits:" << m_bits << " Channels:" << m_channels << " Sample Rate:" << m_rate
         << "\n";
    const ALenum chosen = format();
    if (chosen == 0) {
        cout << ERR << "Unsupported bits per sample or number of channels (bits=" << m_bits
             << " channels=" << m_channels << ")\n";
        m_data.reset();
        return false;
    }
    alBufferData(m_buffer, chosen, m_data.get(), static_cast<ALsizei>(m_size), m_rate);
    m_data.reset();
    return true;
}

// Each attempt gets a buffer of its own: an earlier one may be bound to a source, where
// OpenAL would refuse new data for it. Deleting it fails quietly while it is bound.
void Sound::replaceBuffer() {
    if (m_buffer != 0) alDeleteBuffers(1, &m_buffer);
    m_buffer = 0;
    alGenBuffers(1, &m_buffer);
}

ALenum Sound::format() const {
    if (m_bits == 8 && m_channels == 1) return AL_FORMAT_MONO8;
    if (m_bits == 16 && m_channels == 1) return AL_FORMAT_MONO16;
    if (m_bits == 8 && m_channels == 2) return AL_FORMAT_STEREO8;
    if (m_bits == 16 && m_channels == 2) return AL_FORMAT_STEREO16;
    return 0;
}

// The fmt chunk is taken to be 16 bytes and followed at once by the data chunk; neither
// tag is compared. A header cut short, or a data length beyond the end of the file, is refused.
bool Sound::loadWAV(const char* path) {
    WavReader file(path);
    if (!file.open()) return false;
    if (!file.tag("RIFF")) {
        cout << ERR << "Not a RIFF file.\n";
        return false;
    }
    file.skip(4);
    if (!file.tag("WAVE")) {
        cout << ERR << "Not a WAVE file.\n";
        return false;
    }
    file.skip(4);
    file.skip(4);
    const uint32_t code = file.number(2);
    m_channels = static_cast<int16_t>(file.number(2));
    m_rate = static_cast<int32_t>(file.number(4));
    file.skip(4);
    file.skip(2);
    m_bits = static_cast<int16_t>(file.number(2));
    if (!file.ok()) return false;
    if (code != PCM) {
        cout << "Not PCM WAV file.\n";
        return false;
    }
    file.skip(4);
    m_size = file.number(4);
    if (!file.ok() || m_size > static_cast<unsigned long>(file.remaining())) return false;
    m_data = std::make_unique<uint8_t[]>(m_size);
    if (file.bytes(m_data.get(), m_size)) return true;
    m_data.reset();
    return false;
}

} // namespace qen
