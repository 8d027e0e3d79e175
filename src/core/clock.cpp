/*
 * Holds the clock's static state: start takes the current ticks as time zero and clears the rest,
 * and advance sets the frame's time, length and rate from the fixed step, when one is set, or from
 * the elapsed ticks.
 */
#include "clock.h"

#include "src/platform/ticks.h"

namespace qen {

uint32_t Clock::s_startticks = 0;
double Clock::s_time = 0;
double Clock::s_frametime = 0;
float Clock::s_fps = 0;
unsigned Clock::s_frame = 0;
double Clock::s_fixedframetime = -1;

namespace {

const float TICK_FPS = 500; // two frames within one tick

} // namespace

unsigned Clock::getTicks() { return platform::ticks(); }

void Clock::start() {
    s_startticks = platform::ticks();
    s_time = s_frametime = 0;
    s_fps = 0;
    s_frame = 0;
}

void Clock::advance() {
    const double previous = s_time;
    if (s_fixedframetime >= 0) {
        s_time = previous + s_fixedframetime;
    } else {
        // 1500 elapsed ticks give 1.5 seconds.
        s_time = static_cast<uint32_t>(platform::ticks() - s_startticks) / 1000.0;
    }
    s_frametime = s_time - previous;
    s_fps = s_frametime == 0 ? TICK_FPS : static_cast<float>(1.0 / s_frametime);
}

} // namespace qen
