#include "music.h"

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
    // A track shorter than one buffer leaves the second empty; queued, it would be refused
    // for its differing format and take the first down with it, so the track never ended.
    ALsizei filled = 0;
    while (filled < 2 && refill(s_buffers[filled])) ++filled;
    alSourceQueueBuffers(s_source, filled, s_buffers);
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
    const vorbis_info* info = ov_info(&s_oggstream, -1);
    s_srate = static_cast<int>(info->rate);
    s_format = info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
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

bool Music::refill(ALuint buffer) {
    s_size = 0;
    while (s_size < BUFFER_SIZE) {
        int section = 0;
        const long read =
            ov_read(&s_oggstream, s_data + s_size, BUFFER_SIZE - s_size, LITTLE_ENDIAN_WORDS, SIXTEEN_BIT, SIGNED,
                    &section);
        if (read == 0) break;
        if (read < 0) {
            cout << ERR << "OGG Stream error\n";
            break;
        }
        s_size += static_cast<int>(read);
    }
    if (s_size <= 0) return false;
    alBufferData(buffer, s_format, s_data, s_size, s_srate);
    return true;
}

bool Music::update() {
    if (!playing() || !s_stream) return false;
    ALint processed = 0;
    alGetSourcei(s_source, AL_BUFFERS_PROCESSED, &processed);
    bool filled = true;
    while (processed-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(s_source, 1, &buffer);
        filled = refill(buffer);
        alSourceQueueBuffers(s_source, 1, &buffer);
    }
    if (filled) {
        ALint state = 0;
        alGetSourcei(s_source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) alSourcePlay(s_source); // it ran dry during a long frame
        return true;
    }
    cout << "End of music file.\n";
    playing(false);
    if (loop()) playing(true);
    return false;
}

void Music::changeMusic() {
    if (!playing()) return;
    playing(false);
    playing(true);
}

void Music::changeVolume(float value) { alSourcef(s_source, AL_GAIN, value); }

} // namespace qen
