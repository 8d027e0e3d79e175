#include "music.h"

#include <cstring>
#include <string>

#include "objectdb/definition.h"
#include "objectdb/tstring.h"
#include "src/core/log.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

ALuint Music::s_buffers[2] = {0, 0};
ALuint Music::s_source = 0;
char* Music::s_data = nullptr;
int Music::s_size = 0;
int Music::s_srate = 0;
ALenum Music::s_format = AL_FORMAT_STEREO16;
ALuint Music::s_free[2] = {0, 0};
int Music::s_frees = 0;
int Music::s_carry = 0;
int Music::s_nextRate = 0;
ALenum Music::s_nextFormat = AL_FORMAT_STEREO16;
int Music::s_queuedRate = 0;
ALenum Music::s_queuedFormat = AL_FORMAT_STEREO16;
int Music::s_section = 0;
bool Music::s_end = false;
bool Music::s_decoded = false;
OggVorbis_File Music::s_oggstream;
std::FILE* Music::s_stream = nullptr;
Music::MusicNotify* Music::s_notif = nullptr;

namespace {

// Keys of the handler's object.
enum Follower { PLAYING = 0, TRACK = 1, VOLUME = 2 };

const int LITTLE_ENDIAN_WORDS = 0, SIXTEEN_BIT = 2, SIGNED = 1;

} // namespace

OID Music::object() { return QEN.Get(ix::music); }

void Music::initialise() {
    s_data = new char[BUFFER_SIZE];
    if (object() == tulve::Null) QEN.Set(ix::music, OID::Create());
    s_notif = new MusicNotify;
    if (object().Get(ix::volume) == tulve::Null) volume(1.0f);
    if (playing()) play(true); // start-up scripts may have chosen a track and started it already
}

void Music::finalise() {
    delete s_notif;
    s_notif = nullptr;
    if (playing()) stop();
    delete[] s_data;
    s_data = nullptr;
}

Music::MusicNotify::MusicNotify() {
    m_oid.Define(OID(PLAYING), new tulve::Definition(QEN(ix::music)(ix::playing)));
    m_oid.Define(OID(TRACK), new tulve::Definition(QEN(ix::music)(ix::music)));
    m_oid.Define(OID(VOLUME), new tulve::Definition(QEN(ix::music)(ix::volume)));
    m_ready = true;
}

void Music::MusicNotify::OnTrigger(const OID&, const OID& key, const OID&, const OID& newValue) {
    if (!m_ready || !key.isInt()) return;
    switch (key.toInt()) {
    case PLAYING: play(newValue.toBool()); break;
    case TRACK: changeMusic(); break;
    case VOLUME: changeVolume(static_cast<float>(newValue)); break;
    default: break;
    }
}

// Attributes ------------------------------------------------------------------

bool Music::playing() { return object().Get(ix::playing).toBool(); }

void Music::playing(bool value) { object().Set(ix::playing, OID(value)); }

bool Music::paused() { return object().Get(ix::paused).toBool(); }

void Music::paused(bool value) { object().Set(ix::paused, OID(value)); }

bool Music::loop() { return object().Get(ix::loop).toBool(); }

void Music::loop(bool value) { object().Set(ix::loop, OID(value)); }

float Music::volume() { return static_cast<float>(object().Get(ix::volume)); }

void Music::volume(float value) { object().Set(ix::volume, OID(value)); }

Music* Music::music() { return Resource::convert<Music>(object().Get(ix::music)); }

void Music::music(Music* track) { object().Set(ix::music, track ? track->getID() : tulve::Null); }

// Streaming -------------------------------------------------------------------

void Music::play(bool start) {
    if (!start) {
        stop();
        return;
    }
    stop(); // starting again while a track plays begins it afresh rather than leaking the stream
    const Music* track = music();
    const std::string path =
        track ? static_cast<const char*>(tulve::tstring(track->getID().Get(ix::filename))) : std::string();
    if (!open(path.c_str())) return;
    stream();
    alSourcef(s_source, AL_GAIN, volume());
    alSourcePlay(s_source);
}

// Opens the file and its decoder and makes the source; false, with nothing left open, on failure.
bool Music::open(const char* path) {
    cout << "Playing music '" << path << "'\n";
    s_stream = std::fopen(path, "rb");
    if (!s_stream) {
        cout << ERR << "Cannot open music file '" << path << "'\n";
        return false;
    }
    alGenBuffers(2, s_buffers);
    alGenSources(1, &s_source);
    alSource3f(s_source, AL_POSITION, 0, 0, 0);
    alSource3f(s_source, AL_VELOCITY, 0, 0, 0);
    alSource3f(s_source, AL_DIRECTION, 0, 0, 0);
    alSourcef(s_source, AL_ROLLOFF_FACTOR, 0);
    alSourcei(s_source, AL_SOURCE_RELATIVE, AL_TRUE);
    if (ov_open(s_stream, &s_oggstream, nullptr, 0) < 0) {
        cout << ERR << "Invalid OGG file\n";
        std::fclose(s_stream);
        s_stream = nullptr;
        alDeleteSources(1, &s_source);
        alDeleteBuffers(2, s_buffers);
        s_source = 0;
        return false;
    }
    // Opening a chain whose first link is short can leave the decoder at the second link.
    if (ov_pcm_tell(&s_oggstream) != 0) ov_pcm_seek(&s_oggstream, 0);
    s_free[0] = s_buffers[1];
    s_free[1] = s_buffers[0];
    s_frees = 2;
    s_size = s_carry = 0;
    s_end = false;
    s_decoded = false;
    s_section = 0;
    formatOf(0, s_srate, s_format);
    return true;
}

// Closing the decoder also closes the file.
void Music::stop() {
    if (!s_stream) return;
    alSourceStop(s_source);
    ov_clear(&s_oggstream);
    s_stream = nullptr;
    alDeleteSources(1, &s_source);
    alDeleteBuffers(2, s_buffers);
    s_source = 0;
}

// The sample rate and OpenAL format of one link of the stream.
void Music::formatOf(int section, int& rate, ALenum& format) {
    const vorbis_info* info = ov_info(&s_oggstream, section);
    rate = info ? static_cast<int>(info->rate) : s_srate;
    format = info && info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

// Decodes into the decode area until it is full, the stream ends, or a link of another format
// begins: those bytes wait after the others until the area has been uploaded.
void Music::decode() {
    while (!s_end && s_carry == 0 && s_size < BUFFER_SIZE) {
        int section = 0;
        const long read = ov_read(&s_oggstream, s_data + s_size, BUFFER_SIZE - s_size, LITTLE_ENDIAN_WORDS,
                                  SIXTEEN_BIT, SIGNED, &section);
        if (read < 0) {
            cout << ERR << "OGG Stream error\n";
            s_end = s_size == 0;
            return;
        }
        if (read == 0) {
            s_end = !s_decoded || !rewind(); // a stream without audio would rewind for ever
            continue;
        }
        s_decoded = true;
        if (section != s_section) {
            s_section = section;
            int rate = 0;
            ALenum format = 0;
            formatOf(section, rate, format);
            if (s_size > 0 && (rate != s_srate || format != s_format)) {
                s_nextRate = rate;
                s_nextFormat = format;
                s_carry = static_cast<int>(read);
                return;
            }
            s_srate = rate;
            s_format = format;
        }
        s_size += static_cast<int>(read);
    }
}

// At the end of a looping track decoding goes on from its start.
bool Music::rewind() {
    if (!loop()) return false;
    cout << "End of music file.\n";
    s_decoded = false;
    return ov_pcm_seek(&s_oggstream, 0) == 0;
}

// Fills the free buffers and queues them, while the decoded format matches the queue's.
void Music::stream() {
    while (s_frees > 0) {
        decode();
        if (s_size == 0) return;
        if (queued() > 0 && (s_format != s_queuedFormat || s_srate != s_queuedRate)) return;
        const ALuint buffer = s_free[--s_frees];
        alBufferData(buffer, s_format, s_data, s_size, s_srate);
        alSourceQueueBuffers(s_source, 1, &buffer);
        s_queuedFormat = s_format;
        s_queuedRate = s_srate;
        std::memmove(s_data, s_data + s_size, static_cast<size_t>(s_carry));
        s_size = s_carry;
        if (s_carry > 0) {
            s_format = s_nextFormat;
            s_srate = s_nextRate;
        }
        s_carry = 0;
    }
}

ALint Music::queued() {
    ALint n = 0;
    alGetSourcei(s_source, AL_BUFFERS_QUEUED, &n);
    return n;
}

bool Music::update() {
    if (!playing() || !s_stream) return false;
    ALint processed = 0;
    alGetSourcei(s_source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) alSourceUnqueueBuffers(s_source, 1, &s_free[s_frees++]);
    stream();
    if (queued() == 0 && s_end && s_size == 0) {
        cout << "End of music file.\n";
        playing(false);
        return false;
    }
    ALint state = 0;
    alGetSourcei(s_source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING && queued() > 0) alSourcePlay(s_source); // it ran dry during a long frame
    return true;
}

void Music::changeMusic() {
    if (!playing()) return;
    playing(false);
    playing(true);
}

void Music::changeVolume(float value) { alSourcef(s_source, AL_GAIN, value); }

} // namespace qen
