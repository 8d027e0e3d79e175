// A particle source placed in a scene (section "particles"): while enabled it emits particles
// of its system at its rate, moves them every frame and draws each as a textured square that
// faces the camera, or, when the source is not in the world, as a square in window pixels with
// y counted down from the top. A source keeps at most RING particles: the slots form a ring and
// the oldest particle is replaced when more are emitted.
#pragma once

#include <cstdint>

#include "objectdb/oid.h"
#include "src/core/index.h"
#include "src/world/colour.h"
#include "src/world/instance.h"
#include "src/world/vector3d.h"

namespace qen {

class Matrix;
class Particle;
class Particles;

class IParticleSrc : public Instance {
public:
    static constexpr int RING = 1000;

    // One live particle. Its definition is read at birth, and by its database object when it
    // is drawn: the engine's resources may be destroyed and made again while it lives.
    struct alignas(16) SParticle {
        tulve::OID definition;
        Vector3D position;
        Vector3D velocity;
        Vector3D acceleration;
        Colour startColour;
        Colour endColour;
        float startSize = 0;
        float endSize = 0;
        float growth = 0;
        float fade = 0;
        float life = 0;
        float birth = 0;
        float resistance = 0;
    };

    // A source without life gets a long one.
    explicit IParticleSrc(const tulve::OID& object);
    ~IParticleSrc() override;
    IParticleSrc(const IParticleSrc&) = delete;
    IParticleSrc& operator=(const IParticleSrc&) = delete;

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;
    // Without lighting and without writing depth, in whatever blending is in effect.
    void draw() override;
    bool blended() const override { return true; }
    // Ends the source's life when due, emits what the rate has made due, moves every particle
    // and removes those whose life is over.
    void update() override;

    // The particles attribute, else the default system; none when neither exists.
    Particles* particles() const;
    // Enabling starts the source's life period.
    void changeEnabled(const tulve::OID& object, const tulve::OID& oldValue, const tulve::OID& newValue);

    // The record in a slot, none when the slot is empty.
    const SParticle* record(int slot) const { return m_ring[slot]; }
    int liveCount() const;

    static tulve::OID location() { return ix::particles; }
    static Instance* construct(const tulve::OID& object) { return convert<IParticleSrc>(object); }

private:
    // The particles falling due since construction, bounded so that any rate stays an integer.
    int64_t due() const;
    void emit(int64_t count);
    // Births one particle of the system in the next slot; false when the system gives none.
    bool emitOne(Particles& system, const Vector3D& spread, const Matrix& turn);
    void move();
    bool world() const;
    void drawParticle(const SParticle* p, bool inWorld) const;

    SParticle* m_ring[RING] = {};
    int m_cursor = 0;
    int64_t m_emitted = 0;
    float m_created;
    double m_enableTime = 0;
};

} // namespace qen
