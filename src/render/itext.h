// One line of text on the screen (section "objects"): text in a font and a colour, its
// x and y in pixels from the window's left and top edges.
#pragma once

#include "src/world/colour.h"
#include "src/world/instance.h"

namespace qen {

class IText : public Instance {
public:
    using Instance::Instance;

    static tulve::OID location();
    static Instance* construct(const tulve::OID& object) { return convert<IText>(object); }

    // The characters start size pixels below y, size being the font's.
    void draw() override;
    // Absent components read as 0.
    Colour colour() const;
    // Makes the colour object when missing.
    void colour(const Colour& c) const;
};

} // namespace qen
