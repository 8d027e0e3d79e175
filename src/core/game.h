// The one game: brings the engine up, runs the main loop, tears it down.
#pragma once

#include <cstdint>

namespace qen {

class Game {
public:
    // file: the start-up script, "./config/load.tvs" when null. The command line
    // names further script files and "-e" script text.
    Game(const char* file, int argc, char** argv);
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    virtual ~Game();

    void run();
    void quit();
    // Ends the run because it cannot go on: the loop stops, and exitStatus() is 1.
    void fail();
    int exitStatus() const { return m_failed ? 1 : 0; }
    bool paused() const;
    void paused(bool value);
    bool server() const { return m_server; }

    static unsigned getTicks();
    static double getTime() { return s_time; }
    static double frameTime() { return s_frametime; }
    static float getFPS() { return s_fps; }
    // Frames begun since construction; the first frame is 1.
    static unsigned frame() { return s_frame; }
    // Makes the clock advance by exactly this many seconds a frame; negative: read the ticks.
    static void fixedFrameTime(double seconds) { s_fixedframetime = seconds; }

    static Game* s_game;
    static uint32_t s_startticks;
    static double s_time;
    static double s_frametime;
    static float s_fps;

protected:
    virtual void initialise() = 0;
    virtual void finalise() = 0;
    virtual void update() = 0;
    virtual void draw() = 0;

private:
    void runScripts(const char* file, int argc, char** argv);
    void initialiseSubsystems();
    void finaliseSubsystems();
    void pumpMessages();
    void advanceClock();
    void drawFrame();
    void waitForNextFrame(uint32_t start);

    bool m_server = false;
    bool m_active = false; // false for a game refused because another exists
    bool m_failed = false;

    static unsigned s_frame;
    static double s_fixedframetime;
};

} // namespace qen
