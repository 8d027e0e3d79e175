/*
 * Reads a replay script into frame-stamped platform events and hands them to the message pump.
 * load parses each line with parseLine, then orders the events by frame; quitAfter relies on that
 * order to slot in a quit; poll walks the list with m_next, giving each event out once the game's
 * frame count reaches its frame.
 */
#include "replay.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/input/keynames.h"
#include "src/engine/game.h"

using qen::platform::Event;

namespace host {

namespace {

int buttonCode(const std::string& name) {
    if (name == "left") return 1;
    if (name == "middle") return 2;
    if (name == "right") return 3;
    return -1;
}

// Sets down only for "down"; false for any other word but "up", including the empty word of a line
// that ended early.
bool direction(const std::string& word, bool& down) {
    down = word == "down";
    return down || word == "up";
}

} // namespace

bool Replay::load(const std::string& path, std::string& error) {
    // A directory opens as a stream that reads nothing, which would be an empty replay.
    const bool directory = std::filesystem::is_directory(path);
    std::ifstream in(path);
    if (!in || directory) {
        error = "cannot open replay file " + path + (directory ? ": it is a directory" : "");
        return false;
    }
    std::string line;
    // Counts from 1, blank and comment lines included, so an error names the line as an editor
    // shows it.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!parseLine(line, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
    }
    // Stable: events of one frame keep the order the file gives them.
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const Scripted& l, const Scripted& r) { return l.frame < r.frame; });
    return true;
}

bool Replay::parseLine(const std::string& line, std::string& error) {
    std::istringstream words(line);
    std::string first, kind, name, state;
    // Blank lines and lines whose first word starts with '#' add nothing.
    if (!(words >> first) || first[0] == '#') return true;
    char* end = nullptr;
    // The whole word must be the number: "12x" and "0" are refused.
    const long frame = std::strtol(first.c_str(), &end, 10);
    if (*end != 0 || frame < 1) {
        error = "a line starts with a frame number of at least 1, not \"" + first + "\"";
        return false;
    }
    words >> kind;
    Event e;
    if (kind == "quit") {
        e.type = Event::QUIT;
    } else if (kind == "key" || kind == "button") {
        bool down = false;
        words >> name >> state;
        e.code = kind == "key" ? qen::KeyNames::rawCode(name) : buttonCode(name);
        if (e.code < 0) {
            error = "unknown " + kind + " \"" + name + "\"" + (kind == "key" ? " (--keys lists the names)" : "");
            return false;
        }
        if (!direction(state, down)) {
            error = "expected down or up after the " + kind + ", not \"" + state + "\"";
            return false;
        }
        e.type = kind == "key" ? (down ? Event::KEY_DOWN : Event::KEY_UP)
                               : (down ? Event::BUTTON_DOWN : Event::BUTTON_UP);
    } else {
        error = "expected key, button or quit, not \"" + kind + "\"";
        return false;
    }
    std::string extra;
    // A word after the event, as in "5 quit now", makes the line an error.
    if (words >> extra) {
        error = "unexpected \"" + extra + "\" at the end of the line";
        return false;
    }
    m_events.push_back(Scripted{frame, e});
    return true;
}

void Replay::quitAfter(long frame) {
    Event e;
    e.type = Event::QUIT;
    // upper_bound puts the quit after every event already at that frame: with a key at frame 5 and
    // --frames 5, the key comes out first.
    const auto at = std::upper_bound(m_events.begin(), m_events.end(), frame,
                                     [](long f, const Scripted& s) { return f < s.frame; });
    m_events.insert(at, Scripted{frame, e});
}

bool Replay::poll(Event& event) {
    const long frame = static_cast<long>(qen::Game::frame());
    // An event whose frame has passed still comes out; one event a call, so a frame's events come
    // by polling until false.
    if (m_next >= m_events.size() || m_events[m_next].frame > frame) return false;
    event = m_events[m_next++].event;
    return true;
}

} // namespace host
