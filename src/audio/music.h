// Background music: one Ogg Vorbis track at a time, streamed through one OpenAL source
// in two buffers that the main loop refills once per frame. Scripts drive it through
// QEN.music (music, playing, loop, volume, paused). A looping track is decoded on from its
// start when its end is reached, so the loop has no gap; the track ends once the source has
// played the last buffer out.
#pragma once

#include <AL/al.h>

#include "objectdb/object.h"
#include "src/audio/oggstream.h"
#include "src/core/index.h"
#include "src/world/resource.h"

namespace qen {

class Music : public Resource {
public:
    explicit Music(const tulve::OID& object) : Resource(object) {}
    ~Music() override = default;

    static tulve::OID location() { return ix::music; }

    static void initialise();
    static void finalise();
    // Refills the buffers the source has used up; false when the track ended in this call.
    static bool update();

    static bool playing();
    static void playing(bool value);
    static bool paused();
    static void paused(bool value);
    static bool loop();
    static void loop(bool value);
    static float volume();
    static void volume(float value);
    static Music* music();
    static void music(Music* track);

    // The music source while a track plays, 0 otherwise.
    static ALuint source() { return s_source; }

private:
    class MusicNotify : public tulve::Triggerable {
    public:
        MusicNotify();
        void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                       const tulve::OID& newValue) override;

    private:
        // The followers notify as they are installed; settings made before start-up wait for a change.
        bool m_ready = false;
    };

    static void play(bool start);
    // Opens track's file; errors name the statement that named the track.
    static bool open(const tulve::OID& track, const char* path);
    static void stop();
    static void stream();
    static ALint queued();
    static void changeMusic();
    static void changeVolume(float value);
    static tulve::OID object();

    static ALuint s_buffers[2];
    static ALuint s_source;
    // Buffers neither queued nor holding data, ready for the next refill.
    static ALuint s_free[2];
    static int s_frees;
    // The format of the buffers on the source: a source plays one format, so a link of
    // another one waits until the queue has run dry.
    static int s_queuedRate;
    static ALenum s_queuedFormat;
    static OggStream s_ogg;
    static MusicNotify* s_notif;
};

} // namespace qen
