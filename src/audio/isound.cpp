/*
 * Binds a scene sound to its own OpenAL source. The constructor installs a notifier object whose
 * integer keys each follow one attribute of the sound, then pushes every attribute to the source
 * once. Later changes arrive through OnTrigger, which maps the key to the matching change method.
 * The static list s_sounds holds every live instance: updateAll walks it each frame so that update
 * can write playing back to false, and changeSoundOf rebinds buffers after a Sound was loaded
 * anew.
 */
#include "isound.h"

#include <algorithm>

#include "objectdb/definition.h"
#include "sound.h"
#include "src/core/db.h"
#include "src/world/registry.h"

using tulve::OID;

namespace qen {

// Appended to by the constructor and erased from by the destructor, so it holds exactly the
// instances alive now.
std::vector<ISound*> ISound::s_sounds;

namespace {

// Keys of the notifier object, each following one attribute of the sound.
enum Follower {
    SOUND = 0,
    PLAYING = 1,
    PITCH = 2,
    VOLUME = 3,
    // Keys 5 and 9 have no name: they are the y components, numbered by the constructor's counter
    // and caught by OnTrigger through the X to Z ranges.
    VELOCITY_X = 4,
    VELOCITY_Z = 6,
    LOOP = 7,
    POSITION_X = 8,
    POSITION_Z = 10,
    ATTENUATION = 11,
};

} // namespace

ISound::ISound(const OID& object) : Instance(object) {
    alGenSources(1, &m_source);
    // Pitch and volume get defaults of 1.0 before changePitch and changeGain read them below.
    DB::setDefault(m_id, ix::pitch, OID(1.0));
    DB::setDefault(m_id, ix::volume, OID(1.0));
    const OID velocity = ix::velocity;
    const tulve::Definition followed[] = {
        m_id(ix::sound),       m_id(ix::playing),     m_id(ix::pitch),       m_id(ix::volume),
        m_id(velocity)(ix::x), m_id(velocity)(ix::y), m_id(velocity)(ix::z), m_id(ix::loop),
        m_id(ix::x),           m_id(ix::y),           m_id(ix::z),           m_id(ix::attenuation)};
    // The key counts 0 to 11 in the order of followed, so that order must match the Follower
    // values; m_id(velocity)(ix::y) is the sixth entry and gets key 5.
    int key = SOUND;
    for (const tulve::Definition& attribute : followed) m_oid.Define(OID(key++), new tulve::Definition(attribute));
    changePosition();
    changeVelocity();
    changePitch();
    changeGain();
    changeLoop();
    // changeSound restarts a source only when it finds it playing, so stopping first leaves the
    // start to the playing check below.
    alSourceStop(m_source);
    changeSound();
    // Made playing: it plays as if playing had been set afterwards.
    if (get(ix::playing).toBool()) changeplay(true);
    s_sounds.push_back(this);
    m_built = true;
}

ISound::~ISound() {
    if (get(ix::playing).toBool()) alSourceStop(m_source);
    alDeleteSources(1, &m_source);
    s_sounds.erase(std::find(s_sounds.begin(), s_sounds.end(), this));
}

void ISound::OnTrigger(const OID& object, const OID& key, const OID& oldValue, const OID& newValue) {
    Instance::OnTrigger(object, key, oldValue, newValue);
    // Before construction ends, or for a key that is not an integer, only the base class sees the
    // change.
    if (!m_built || !key.isInt()) return;
    const int k = key.toInt();
    if (k == SOUND) {
        changeSound();
    } else if (k == PLAYING) {
        changeplay(newValue.toBool());
    } else if (k == PITCH) {
        changePitch();
    } else if (k == VOLUME) {
        changeGain();
    } else if (k >= VELOCITY_X && k <= VELOCITY_Z) {
        changeVelocity();
    } else if (k == LOOP) {
        changeLoop();
    } else if (k >= POSITION_X && k <= POSITION_Z) {
        changePosition();
    } else if (k == ATTENUATION) {
        changeAtten(newValue);
    }
}

void ISound::update() {
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // A paused source counts as stopped too; the check on the current value keeps a stopped sound
    // from being set every frame.
    if (state != AL_PLAYING && get(ix::playing) != tulve::False) set(ix::playing, tulve::False);
}

// By index: a sound's handlers may create or delete sounds while the list is walked.
void ISound::updateAll() {
    // The size is read again on each pass, so sounds created during the walk are updated as well.
    for (size_t i = 0; i < s_sounds.size(); ++i) s_sounds[i]->update();
}

void ISound::changeSoundOf(const OID& sound) {
    for (ISound* instance : s_sounds) {
        if (instance->get(ix::sound) == sound) instance->changeSound();
    }
}

void ISound::changeSound() {
    const OID object = get(ix::sound);
    // With no sound set, or an object that is not a Sound, the source keeps whatever buffer it
    // had.
    if (object == tulve::Null) return;
    Sound* sound = Resource::convert<Sound>(object);
    if (!sound) return;
    sound->load();
    // A source takes a new buffer only while stopped: a playing one stops, changes and starts again.
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // A paused source is stopped as well but not restarted, so it ends up stopped with the new
    // buffer.
    if (state == AL_PLAYING || state == AL_PAUSED) alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, static_cast<ALint>(sound->buffer()));
    if (state == AL_PLAYING) alSourcePlay(m_source);
}

// Playing again restarts the sound from its beginning.
void ISound::changeplay(bool playing) {
    if (playing) {
        alSourcePlay(m_source);
    } else {
        alSourceStop(m_source);
    }
}

void ISound::changePitch() { alSourcef(m_source, AL_PITCH, static_cast<float>(get(ix::pitch))); }

void ISound::changeGain() { alSourcef(m_source, AL_GAIN, static_cast<float>(get(ix::volume))); }

void ISound::changeVelocity() {
    // Velocity is an object of its own whose x, y and z are followed under keys 4 to 6.
    const Vector3D v = readVector(get(ix::velocity), ix::x, ix::y, ix::z);
    alSource3f(m_source, AL_VELOCITY, v.x, v.y, v.z);
}

void ISound::changeLoop() { alSourcei(m_source, AL_LOOPING, get(ix::loop).toBool() ? AL_TRUE : AL_FALSE); }

void ISound::changePosition() {
    const Vector3D p = position();
    alSource3f(m_source, AL_POSITION, p.x, p.y, p.z);
}

// Unlike the others, this takes the triggered value instead of reading the attribute, and the
// constructor never calls it, so the source keeps OpenAL's default rolloff until attenuation
// changes.
void ISound::changeAtten(const OID& value) { alSourcef(m_source, AL_ROLLOFF_FACTOR, static_cast<float>(value)); }

} // namespace qen
