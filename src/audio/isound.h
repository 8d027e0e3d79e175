// A sound placed in a scene (section "sounds"): an emitter with its own OpenAL source,
// whose attributes are pushed to the source whenever they change.
#pragma once

#include <AL/al.h>

#include <vector>

#include "src/core/index.h"
#include "src/world/instance.h"

namespace qen {

class ISound : public Instance {
public:
    explicit ISound(const tulve::OID& object);
    ~ISound() override;

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;
    // Writes playing back to false once the source has stopped.
    void update() override;
    // Every live sound, in creation order, once per frame.
    static void updateAll();
    // The instances of the sound take its buffer again, after it was loaded anew; one that
    // was playing starts again from the beginning.
    static void changeSoundOf(const tulve::OID& sound);

    ALuint source() const { return m_source; }

    static tulve::OID location() { return ix::sounds; }
    static Instance* construct(const tulve::OID& object) { return convert<ISound>(object); }

    static std::vector<ISound*> s_sounds;

private:
    void changeSound();
    void changeplay(bool playing);
    void changePitch();
    void changeGain();
    void changeVelocity();
    void changeLoop();
    void changePosition();
    void changeAtten(const tulve::OID& value);

    ALuint m_source = 0;
    // Attributes notify as their followers are installed; the constructor applies them itself.
    bool m_built = false;
};

} // namespace qen
