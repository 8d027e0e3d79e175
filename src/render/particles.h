// Particle definitions and the systems that group them. A definition describes one kind of
// particle (life, size, colour, motion and texture, each with a random variation); a system
// lists the definitions a source chooses from under the integer keys 0 to number - 1.
#pragma once

#include "src/core/index.h"
#include "src/world/colour.h"
#include "src/world/resource.h"

namespace qen {

class Particle : public Resource {
public:
    using Resource::Resource;

    // Definitions are normally reached through their system; a lookup that finds none falls
    // back to QEN.resources.default.
    static tulve::OID location() { return ix::resources; }

    float fadeVar() const;
    Colour endColourVar() const;
};

class Particles : public Resource {
public:
    using Resource::Resource;

    // Systems are the attributes of QEN.particles.
    static tulve::OID location() { return ix::particles; }
    static void initialise();
    static void finalise() {}

    // A definition chosen at random; none when the system has no definition to give.
    Particle* random() const;
    // A new definition entered under the key number, which then counts it.
    Particle* create() const;
};

} // namespace qen
