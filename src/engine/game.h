// The one game: brings the engine up, runs the main loop, tears it down.
#pragma once

#include "src/core/clock.h"

namespace qen {

// The clock's statics (getTime, frameTime, getFPS, ...) are reached through the game too.
class Game : public Clock {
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

    static Game* s_game;

protected:
    virtual void initialise() = 0;
    virtual void finalise() = 0;
    virtual void update() = 0;
    virtual void draw() = 0;

private:
    bool runScripts(const char* file, int argc, char** argv);
    // Writes the clock to qen(time), qen(frametime) and qen(frame).
    void publishClock();
    void pumpMessages();
    void drawFrame();
    void waitForNextFrame(uint32_t start);

    bool m_server = false;
    bool m_active = false; // false for a game refused because another exists
    bool m_failed = false;
};

} // namespace qen
