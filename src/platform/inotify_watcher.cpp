/*
 * Wraps one inotify descriptor, which is opened on the first watch. watchDirectory adds
 * directories to it. takeChanges drains every pending event without waiting and turns each event
 * that names a written or moved-in file into a change.
 */
#include "inotify_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qen::platform {

namespace {

const uint32_t CHANGED = IN_CLOSE_WRITE | IN_MOVED_TO;
// Room for many events at once; aligned as the kernel writes them.
const size_t BUFFER = 16 * (sizeof(inotify_event) + 256);

} // namespace

DirectoryWatcher::~DirectoryWatcher() {
    if (m_fd >= 0) close(m_fd);
}

int DirectoryWatcher::watchDirectory(const std::string& path, std::string& error) {
    if (m_fd < 0) m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // If the descriptor could not be opened, wd stays -1 and errno from inotify_init1 supplies the
    // reason.
    const int wd = m_fd < 0 ? -1 : inotify_add_watch(m_fd, path.c_str(), CHANGED | IN_ONLYDIR);
    if (wd < 0) error = std::strerror(errno);
    return wd;
}

bool DirectoryWatcher::takeChanges(std::vector<Change>& changes) {
    if (m_fd < 0) return true;
    bool complete = true;
    alignas(inotify_event) char buffer[BUFFER];
    for (;;) {
        const ssize_t got = read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // Any read failure other than EINTR also ends the call, which reports true unless an
        // overflow was seen.
        if (got <= 0) return complete; // EAGAIN: nothing (more) to read
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_Q_OVERFLOW) complete = false;
            if ((event->mask & CHANGED) && event->len > 0) changes.push_back({event->wd, event->name});
            // Each record is the fixed header followed by len bytes of padded name, so this steps
            // to the next record.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace qen::platform
