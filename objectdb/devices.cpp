/*
 * Keeps one Math device, created by the first Initialise and deleted by Finalise.
 */
#include "devices.h"

#include "math.h"

namespace tulve::devices {

namespace {

Math* s_math = nullptr;

} // namespace

void Initialise() {
    if (!s_math) s_math = new Math;
}

void Finalise() {
    delete s_math;
    s_math = nullptr;
}

} // namespace tulve::devices
