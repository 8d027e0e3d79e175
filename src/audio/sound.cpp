#include "sound.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "objectdb/tstring.h"
#include "isound.h"
#include "src/core/db.h"
#include "src/core/filewatch.h"
#include "src/core/file.h"
#include "src/core/log.h"
#include "src/platform/sound_library.h"
#include "src/world/resourceorigins.h"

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
    // A field of at most four bytes.
    uint32_t number(int size) {
        uint8_t b[4] = {};
        if (size > 4 || !bytes(b, size)) return 0;
        uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | b[i];
        return value;
    }
    // Reads past size bytes, so that a file ending among them leaves the reader failed.
    void skip(int size) {
        for (; size > 0; size -= 4) number(std::min(size, 4));
    }
    bool bytes(void* to, size_t size) {
        m_ok = m_ok && std::fread(to, 1, size, m_file) == size;
        return m_ok;
    }
    bool ok() const { return m_ok; }
    // Skips a chunk's body and its pad byte; a body longer than the file fails.
    bool skipChunk(uint32_t size) {
        const long length = static_cast<long>(size) + (size & 1);
        if (!m_ok || length > remaining()) return false;
        return std::fseek(m_file, length, SEEK_CUR) == 0;
    }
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

const uint32_t PCM = 1;
const uint32_t FLOAT = 3;
const uint32_t EXTENSIBLE = 0xFFFE;
const uint32_t PCM_FORMAT_SIZE = 16;
const char* const SHORT = "its data is shorter than its header says";
// The extension of the extensible format: its size, valid bits, channel mask and subformat.
const uint32_t EXTENSION_SIZE = 24;
// The subformat GUID after its leading format code, the same for every code.
const uint8_t PCM_SUBFORMAT_REST[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct WavFormat {
    uint32_t code = 0;
    int16_t channels = 0;
    int32_t rate = 0;
    int16_t bits = 0;
};

// A fmt chunk of 16, 18 or 40 bytes (or more); the extensible format counts as the format its
// subformat names. False, with the reason in why, when the sound cannot be read.
bool readFormat(WavReader& file, uint32_t size, WavFormat& format, std::string& why) {
    if (size < PCM_FORMAT_SIZE) {
        why = "its format chunk is too short (" + std::to_string(size) + " bytes)";
        return false;
    }
    format.code = file.number(2);
    format.channels = static_cast<int16_t>(file.number(2));
    format.rate = static_cast<int32_t>(file.number(4));
    file.skip(4); // bytes per second
    file.skip(2); // block alignment
    format.bits = static_cast<int16_t>(file.number(2));
    uint32_t left = size - PCM_FORMAT_SIZE;
    if (format.code == EXTENSIBLE && left >= EXTENSION_SIZE) {
        file.skip(8); // extension size, valid bits, channel mask
        const uint32_t sub = file.number(2);
        uint8_t rest[sizeof PCM_SUBFORMAT_REST];
        if (file.bytes(rest, sizeof rest) && std::memcmp(rest, PCM_SUBFORMAT_REST, sizeof rest) == 0) format.code = sub;
        left -= EXTENSION_SIZE;
    }
    if (!file.ok() || !file.skipChunk(left)) {
        why = SHORT;
        return false;
    }
    if (format.code != PCM && format.code != FLOAT) {
        why = "its samples are in format " + std::to_string(format.code) + ", not PCM or floating point";
        return false;
    }
    return true;
}

// The samples of a data chunk; false, with the reason in why, when the file ends before them.
bool readData(WavReader& file, uint32_t size, std::unique_ptr<uint8_t[]>& data, std::string& why) {
    if (size > static_cast<unsigned long>(file.remaining())) {
        why = SHORT;
        return false;
    }
    data = std::make_unique<uint8_t[]>(size);
    if (file.bytes(data.get(), size)) return true;
    data.reset();
    why = SHORT;
    return false;
}

// A sample of 24 or 32 bits, or a float of 32 or 64, as a 16-bit sample.
int16_t sixteen(const uint8_t* p, int bytes, bool floating) {
    if (floating) {
        double v;
        if (bytes == 4) {
            float f;
            std::memcpy(&f, p, 4);
            v = f;
        } else {
            std::memcpy(&v, p, 8);
        }
        if (!(v == v)) v = 0; // not a number
        return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
    }
    // The two most significant bytes of a little-endian sample.
    return static_cast<int16_t>(p[bytes - 2] | p[bytes - 1] << 8);
}

// Makes samples of 24 or 32 bits, or 32- or 64-bit floats, 16-bit ones in place; false for the
// layouts OpenAL takes as they are and for those we do not read.
bool convertToSixteen(uint8_t* data, uint32_t& size, int bits, bool floating) {
    const bool wide = floating ? bits == 32 || bits == 64 : bits == 24 || bits == 32;
    if (!wide) return false;
    const int bytes = bits / 8;
    const uint32_t samples = size / static_cast<uint32_t>(bytes);
    for (uint32_t i = 0; i < samples; ++i) {
        const int16_t v = sixteen(data + static_cast<size_t>(i) * bytes, bytes, floating);
        data[2 * i] = static_cast<uint8_t>(v & 0xff);
        data[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
    }
    size = samples * 2;
    return true;
}

} // namespace

// The device is opened with no attributes; a device without a usable context is given up.
void Sound::initialise() {
    platform::quietSoundLibraries();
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
    if (!s_context) cout << "No sound device: sounds and music are silent\n";
    DB::child(QEN, ix::sounds);
}

void Sound::finalise() {
    alcMakeContextCurrent(nullptr);
    if (s_context) alcDestroyContext(s_context);
    if (s_device) alcCloseDevice(s_device);
    s_context = nullptr;
    s_device = nullptr;
}

Sound::~Sound() {
    FileWatch::forget(this);
    if (m_buffer != 0) alDeleteBuffers(1, &m_buffer);
}

bool Sound::load() {
    if (m_loaded) return true;
    const std::string path = static_cast<const char*>(tulve::tstring(getID().Get(ix::filename)));
    FileWatch::watch(path, this, [this, path] { return reload(path); });
    m_loaded = loadFile(path.c_str());
    return m_loaded;
}

std::string Sound::reload(const std::string& path) {
    // Read first, so that a file that does not read leaves the old sound whole.
    if (m_loaded && !loadWAV(path.c_str())) return m_failure + "; the old sound stays";
    m_data.reset();
    const ALuint old = m_loaded ? m_buffer : 0;
    if (old) m_buffer = 0; // kept from replaceBuffer
    if (!loadFile(path.c_str())) {
        if (old) {
            alDeleteBuffers(1, &m_buffer);
            m_buffer = old;
        }
        return FileWatch::SAID; // loadFile said why
    }
    m_loaded = true;
    ISound::changeSoundOf(getID());
    if (old) alDeleteBuffers(1, &old);
    return "";
}

bool Sound::loadFile(const char* path) {
    cout << "Loading sound '" << path << "'\n";
    const std::string unread = unreadable(path);
    m_failure = unread.empty() ? "only .wav files are read" : unread;
    const bool read = unread.empty() && std::strstr(path, ".wav") && loadWAV(path);
    if (!read) ResourceOrigins::error(getID(), "Failed to load sound '" + std::string(path) + "': " + m_failure);
    replaceBuffer();
    if (!read) return false;
    cout << DEV << "SOUND EFFECT: Bits:" << m_bits << " Channels:" << m_channels << " Sample Rate:" << m_rate
         << (m_floating ? " floating point" : "") << "\n";
    // OpenAL takes 8 and 16 bits; wider samples are made 16-bit.
    if (m_data && convertToSixteen(m_data.get(), m_size, m_bits, m_floating)) {
        m_bits = 16;
        m_floating = false;
    }
    const ALenum chosen = m_floating ? 0 : format();
    if (chosen == 0) {
        cout << ERR << "Unsupported bits per sample or number of channels in '" << path << "' (bits=" << m_bits
             << (m_floating ? " floating point" : "") << " channels=" << m_channels << ")\n";
        m_data.reset();
        return false;
    }
    return upload(path, chosen);
}

// OpenAL refuses data it cannot take (a 16-bit sound of an odd byte count, a rate of 0); without
// a context there is nothing to ask.
bool Sound::upload(const char* path, ALenum chosen) {
    alGetError(); // an error left by an earlier call is not this sound's
    alBufferData(m_buffer, chosen, m_data.get(), static_cast<ALsizei>(m_size), m_rate);
    m_data.reset();
    const ALenum error = alGetError();
    if (!s_context || error == AL_NO_ERROR) return true;
    const ALchar* reason = alGetString(error);
    cout << ERR << "OpenAL refused the sound '" << path << "': " << (reason ? reason : "unknown error") << "\n";
    return false;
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

// Walks the RIFF chunks: other chunks around fmt and data are skipped with their pad byte; the
// format comes before the data.
bool Sound::loadWAV(const char* path) {
    WavReader file(path);
    if (!file.open()) {
        m_failure = std::string("it cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    if (!file.tag("RIFF")) {
        m_failure = "it is not a RIFF file";
        return false;
    }
    file.skip(4);
    if (!file.tag("WAVE")) {
        m_failure = "it is not a WAVE file";
        return false;
    }
    WavFormat format;
    bool formatRead = false;
    for (;;) {
        char tag[4];
        if (!file.bytes(tag, 4)) break;
        const uint32_t size = file.number(4);
        if (!file.ok()) {
            m_failure = SHORT;
            return false;
        }
        if (std::memcmp(tag, "fmt ", 4) == 0) {
            if (!readFormat(file, size, format, m_failure)) return false;
            formatRead = true;
            m_channels = format.channels;
            m_rate = format.rate;
            m_bits = format.bits;
            m_floating = format.code == FLOAT;
        } else if (std::memcmp(tag, "data", 4) == 0) {
            if (!formatRead) break;
            m_size = size;
            return readData(file, size, m_data, m_failure);
        } else if (!file.skipChunk(size)) {
            m_failure = SHORT;
            return false;
        }
    }
    m_failure = formatRead ? "it has no data chunk" : "it has no format chunk";
    return false;
}

} // namespace qen
