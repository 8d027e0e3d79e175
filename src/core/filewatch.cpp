#include "filewatch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "src/core/log.h"
#include "src/platform/inotify_watcher.h"

namespace qen {

namespace {

using Clock = std::chrono::steady_clock;

// Editors write a file in pieces, or write a copy and rename it over the old one: a file is
// read again once this long has passed without another change to it.
const auto SETTLE = std::chrono::milliseconds(50);
// The kernel's queue is read at most this often: a frame in between only reads the clock.
const auto READ_EVERY = std::chrono::milliseconds(20);

struct Watcher {
    const void* owner;
    FileWatch::Reload reload;
};

// One file: the path as it was first given, for messages, and who reloads it.
struct Watched {
    std::string shown;
    std::vector<Watcher> watchers;
};

struct State {
    platform::DirectoryWatcher directories;
    std::unordered_map<int, std::string> folders;      // a watched directory's number: its absolute path
    std::unordered_map<std::string, Watched> files;    // by absolute path
    std::map<std::string, Clock::time_point> pending;  // changed files: when they last changed
    std::vector<platform::DirectoryWatcher::Change> changes; // kept, so an idle poll allocates nothing
    Clock::time_point nextRead;
};

bool s_enabled = false;
std::unique_ptr<State> s_state;

std::string absolute(const std::string& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

// Watches the file's directory; false, said once for the file, when it cannot be.
bool watchFolder(State& state, const std::string& file, const std::string& shown) {
    const std::string folder = std::filesystem::path(file).parent_path().string();
    std::string error;
    const int number = state.directories.watchDirectory(folder, error);
    if (number < 0) {
        cout << WARN << "Cannot watch " << shown << " for changes: " << error << "\n";
        return false;
    }
    state.folders[number] = folder;
    return true;
}

void collectChanges(State& state, Clock::time_point now) {
    state.changes.clear();
    if (!state.directories.takeChanges(state.changes)) {
        cout << WARN << "Too many files changed at once; some were not loaded again\n";
    }
    for (const auto& change : state.changes) {
        const auto folder = state.folders.find(change.directory);
        if (folder == state.folders.end()) continue;
        const std::string path = folder->second + "/" + change.name;
        if (state.files.count(path)) state.pending[path] = now;
    }
}

// Runs every reload of the file; the first refusal is the one reported.
void reload(State& state, const std::string& path) {
    const auto file = state.files.find(path);
    if (file == state.files.end() || file->second.watchers.empty()) return;
    const std::string shown = file->second.shown;
    // A copy: a reload may watch or forget files, a script run again most of all.
    const std::vector<Watcher> watchers = file->second.watchers;
    std::string refusal;
    for (const Watcher& w : watchers) {
        const std::string why = w.reload();
        if (refusal.empty()) refusal = why;
    }
    if (refusal.empty()) cout << "Reloaded " << shown << "\n";
    else if (refusal != FileWatch::SAID) cout << ERR << shown << ": " << refusal << "\n";
}

} // namespace

const std::string FileWatch::SAID = "said";

void FileWatch::enable(bool on) {
    s_enabled = on;
    if (!on) s_state.reset();
}

bool FileWatch::enabled() { return s_enabled; }

void FileWatch::watch(const std::string& path, const void* owner, Reload reload) {
    if (!s_enabled || path.empty()) return;
    if (!s_state) s_state = std::make_unique<State>();
    const std::string full = absolute(path);
    auto found = s_state->files.find(full);
    if (found == s_state->files.end()) {
        if (!watchFolder(*s_state, full, path)) return;
        found = s_state->files.emplace(full, Watched{path, {}}).first;
    }
    std::vector<Watcher>& watchers = found->second.watchers;
    const auto same = std::find_if(watchers.begin(), watchers.end(), [&](const Watcher& w) { return w.owner == owner; });
    if (same != watchers.end()) same->reload = std::move(reload);
    else watchers.push_back({owner, std::move(reload)});
}

void FileWatch::forget(const void* owner) {
    if (!s_state) return;
    for (auto& [path, file] : s_state->files) {
        std::erase_if(file.watchers, [&](const Watcher& w) { return w.owner == owner; });
    }
}

void FileWatch::poll() {
    if (!s_state) return;
    const Clock::time_point now = Clock::now();
    if (now < s_state->nextRead) return;
    s_state->nextRead = now + READ_EVERY;
    collectChanges(*s_state, now);
    if (s_state->pending.empty()) return;
    std::vector<std::string> settled;
    for (const auto& [path, changed] : s_state->pending) {
        if (now - changed >= SETTLE) settled.push_back(path);
    }
    for (const std::string& path : settled) {
        s_state->pending.erase(path);
        reload(*s_state, path);
    }
}

} // namespace qen
