/*
 * Drives the single background track from the QEN.music object. A MusicNotify object follows its
 * playing, music and volume attributes and turns each change into play, changeMusic or
 * changeVolume. play stops any open stream, opens the track's file, fills the two buffers through
 * stream and starts the source. update, called each frame, takes back the buffers the source has
 * played, refills and requeues them, and restarts a source that ran dry. Once the decoder has
 * ended and nothing is queued, it sets playing to false. The source and decoder exist only while
 * s_ogg is open.
 */
#include "music.h"

#include <string>

#include "objectdb/definition.h"
#include "objectdb/tstring.h"
#include "src/core/db.h"
#include "src/core/file.h"
#include "src/core/log.h"
#include "src/world/resourceorigins.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

ALuint Music::s_buffers[2] = {0, 0};
ALuint Music::s_source = 0;
// s_free is a stack of s_frees buffers: stream pops from its top, and update pushes the buffers
// the source has finished with.
ALuint Music::s_free[2] = {0, 0};
int Music::s_frees = 0;
int Music::s_queuedRate = 0;
ALenum Music::s_queuedFormat = AL_FORMAT_STEREO16;
OggStream Music::s_ogg;
Music::MusicNotify* Music::s_notif = nullptr;

namespace {

// Keys of the handler's object.
enum Follower { PLAYING = 0, TRACK = 1, VOLUME = 2 };

} // namespace

OID Music::object() { return QEN.Get(ix::music); }

void Music::initialise() {
    // QEN.music is set up before MusicNotify defines its followers under it.
    DB::child(QEN, ix::music);
    s_notif = new MusicNotify;
    // The volume defaults to 1.0 only when scripts left it unset, so a volume chosen earlier
    // stays.
    if (object().Get(ix::volume) == tulve::Null) volume(1.0f);
    if (playing()) play(true); // start-up scripts may have chosen a track and started it already
}

void Music::finalise() {
    delete s_notif;
    s_notif = nullptr;
    // With the notifier gone, the stream is stopped directly; the playing attribute keeps its
    // value.
    if (playing()) stop();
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
    // On failure nothing was created; update then returns false at once because s_ogg is not open,
    // even though playing stays true.
    if (!open(track ? track->getID() : tulve::Null, path.c_str())) return;
    stream();
    // Each source made by open starts at OpenAL's default gain, so the volume is applied here.
    alSourcef(s_source, AL_GAIN, volume());
    alSourcePlay(s_source);
}

// Opens the file and its decoder and makes the source; false, with nothing left open, on failure.
bool Music::open(const OID& track, const char* path) {
    cout << "Playing music '" << path << "'\n";
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        const std::string why = unreadable(path);
        ResourceOrigins::error(track, "Cannot open music file '" + std::string(path) +
                                          "': " + (why.empty() ? "it cannot be opened" : why));
        return false;
    }
    if (!s_ogg.open(file)) {
        ResourceOrigins::error(track, "Invalid OGG file '" + std::string(path) + "'");
        return false;
    }
    alGenBuffers(2, s_buffers);
    alGenSources(1, &s_source);
    alSource3f(s_source, AL_POSITION, 0, 0, 0);
    alSource3f(s_source, AL_VELOCITY, 0, 0, 0);
    alSource3f(s_source, AL_DIRECTION, 0, 0, 0);
    // Relative to the listener, at the origin and with no rolloff, the music sounds the same
    // wherever the listener is.
    alSourcef(s_source, AL_ROLLOFF_FACTOR, 0);
    alSourcei(s_source, AL_SOURCE_RELATIVE, AL_TRUE);
    // Both buffers start free; the first pop, s_free[1], takes s_buffers[0].
    s_free[0] = s_buffers[1];
    s_free[1] = s_buffers[0];
    s_frees = 2;
    return true;
}

void Music::stop() {
    // With no track open there is nothing to release, which also keeps a second stop from deleting
    // the source twice.
    if (!s_ogg.isOpen()) return;
    alSourceStop(s_source);
    s_ogg.close();
    alDeleteSources(1, &s_source);
    alDeleteBuffers(2, s_buffers);
    s_source = 0;
}

// Fills the free buffers and queues them, while the decoded format matches the queue's.
void Music::stream() {
    while (s_frees > 0) {
        s_ogg.decode(loop());
        // Nothing was decoded: the stream ended or failed, and update decides whether the track is
        // over.
        if (s_ogg.size() == 0) return;
        // A link of another format waits in the area until the queue has run dry. For example,
        // mono 22050 Hz audio after stereo 44100 Hz waits until both queued buffers have played.
        if (queued() > 0 && (s_ogg.format() != s_queuedFormat || s_ogg.rate() != s_queuedRate)) return;
        const ALuint buffer = s_free[--s_frees];
        alBufferData(buffer, s_ogg.format(), s_ogg.data(), s_ogg.size(), s_ogg.rate());
        alSourceQueueBuffers(s_source, 1, &buffer);
        s_queuedFormat = s_ogg.format();
        s_queuedRate = s_ogg.rate();
        // This empties the area, or moves a waiting link's bytes to its front, for the next pass.
        s_ogg.consume();
    }
}

ALint Music::queued() {
    ALint n = 0;
    alGetSourcei(s_source, AL_BUFFERS_QUEUED, &n);
    return n;
}

bool Music::update() {
    if (!playing() || !s_ogg.isOpen()) return false;
    ALint processed = 0;
    alGetSourcei(s_source, AL_BUFFERS_PROCESSED, &processed);
    // Each played buffer goes back onto the top of s_free; there are only two buffers, so s_frees
    // never passes 2.
    for (; processed > 0; --processed) alSourceUnqueueBuffers(s_source, 1, &s_free[s_frees++]);
    stream();
    // The track is over only when the decoder has ended, its area is empty and every queued buffer
    // has been played out.
    if (queued() == 0 && s_ogg.ended() && s_ogg.size() == 0) {
        cout << "End of music file.\n";
        // Through the notifier this reaches play(false), which closes the stream and deletes the
        // source.
        playing(false);
        return false;
    }
    ALint state = 0;
    alGetSourcei(s_source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING && queued() > 0) alSourcePlay(s_source); // it ran dry during a long frame
    return true;
}

void Music::changeMusic() {
    // A new track chosen while music plays restarts through the attribute: false stops the old
    // stream and true opens the new one. When nothing plays, the choice waits until playing is
    // set.
    if (!playing()) return;
    playing(false);
    playing(true);
}

void Music::changeVolume(float value) { alSourcef(s_source, AL_GAIN, value); }

} // namespace qen
