#include "particles.h"

#include <cstdlib>

#include "src/core/db.h"
#include "src/world/colours.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

float Particle::fadeVar() const { return static_cast<float>(getID().Get(ix::fadevar)); }

Colour Particle::endColourVar() const { return readColour(getID().Get(ix::endcolourvar)); }

void Particles::initialise() { DB::child(QEN, ix::particles); }

// One random key is tried first. When it gives nothing (its key is empty and there is no
// default particle) the other keys are tried in turn from there, so a system whose keys hold
// nothing gives up after one pass instead of drawing random numbers for ever.
Particle* Particles::random() const {
    const int n = getID().Get(ix::number).toInt();
    if (n <= 0) return nullptr;
    const int first = std::rand() % n;
    for (int i = 0; i < n; ++i) {
        const int count = getID().Get(ix::number).toInt();
        if (count <= 0) return nullptr;
        if (Particle* found = Resource::get<Particle>(getID(), OID((first + i) % count))) return found;
    }
    return nullptr;
}

Particle* Particles::create() const {
    const int n = getID().Get(ix::number).toInt();
    getID().Set(ix::number, OID(n + 1));
    return Resource::create<Particle>(getID(), OID(n));
}

} // namespace qen
