// The game's clock: the time of the current frame in seconds of game time, the last frame's
// length and the frame rate. Every subsystem reads it; the game advances it once a frame.
#pragma once

#include <cstdint>

namespace qen {

class Clock {
public:
    static unsigned getTicks();
    static double getTime() { return s_time; }
    static double frameTime() { return s_frametime; }
    static float getFPS() { return s_fps; }
    // Frames begun since the clock started; the first frame is 1.
    static unsigned frame() { return s_frame; }
    // Makes the clock advance by exactly this many seconds a frame; negative: read the ticks.
    static void fixedFrameTime(double seconds) { s_fixedframetime = seconds; }

    static uint32_t s_startticks;
    static double s_time;
    static double s_frametime;
    static float s_fps;

protected:
    // Time 0, frame 0, from now.
    static void start();
    static void beginFrame() { ++s_frame; }
    // Moves the time to this frame's: by the fixed step, or to the ticks since the start.
    static void advance();

    static unsigned s_frame;
    static double s_fixedframetime;
};

} // namespace qen
