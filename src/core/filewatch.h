// Live reload: the files the engine loaded are watched, and when one changes on disk whoever
// loaded it reads it again. One watcher serves every kind of file. Off until enabled; while on
// and nothing changes, a frame's poll is one read that finds nothing.
#pragma once

#include <functional>
#include <string>

namespace qen {

class FileWatch {
public:
    // Reads the file again into what loaded it; empty when that worked, else why not (the old
    // contents stay).
    using Reload = std::function<std::string()>;
    // What a reload answers when it failed and has already said why, as a script's run does.
    static const std::string SAID;

    static void enable(bool on);
    static bool enabled();

    // Calls reload once path has changed and settled. One reload for each owner and path:
    // watching again replaces it. Nothing happens while watching is off.
    static void watch(const std::string& path, const void* owner, Reload reload);
    // Stops calling owner's reloads.
    static void forget(const void* owner);
    // Once a frame: runs the reloads of the files that changed. A change is taken once nothing
    // more has been written to the file for a moment, so a burst of writes loads once. Each
    // file's outcome is one line: "Reloaded PATH", or an error "PATH: why".
    static void poll();
};

} // namespace qen
