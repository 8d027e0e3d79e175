// A colour as four floats, nominally 0..1: how colours kept as r, g, b, a attributes travel.
#pragma once

namespace qen {

struct Colour {
    float r = 0, g = 0, b = 0, a = 1;

    Colour() = default;
    Colour(float cr, float cg, float cb, float ca = 1) : r(cr), g(cg), b(cb), a(ca) {}
};

} // namespace qen
