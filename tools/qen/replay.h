// Scripted input: events handed to the message pump at given frames.
#pragma once

#include <string>
#include <vector>

#include "src/platform/sdl_events.h"

namespace host {

class Replay : public qen::platform::EventSource {
public:
    // Reads the script; false with a message naming the line on a bad one.
    bool load(const std::string& path, std::string& error);
    // Adds a quit after the given frame.
    void quitAfter(long frame);
    bool poll(qen::platform::Event& event) override;

private:
    struct Scripted {
        long frame;
        qen::platform::Event event;
    };
    bool parseLine(const std::string& line, std::string& error);

    std::vector<Scripted> m_events; // in frame order
    size_t m_next = 0;
};

} // namespace host
