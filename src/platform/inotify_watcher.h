// Changed files, as the kernel reports them: directories are watched for files written and
// closed, or moved in (an editor that saves by renaming a new file over the old one).
#pragma once

#include <string>
#include <vector>

namespace qen::platform {

class DirectoryWatcher {
public:
    // A file that changed: the number watchDirectory gave its directory, and its name there.
    struct Change {
        int directory;
        std::string name;
    };

    DirectoryWatcher() = default;
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;
    ~DirectoryWatcher();

    // Watches the directory; its number, or -1 with the reason in error. The first call opens
    // the kernel's watch; watching a directory twice gives the same number.
    int watchDirectory(const std::string& path, std::string& error);
    // Appends the changes that arrived since the last call; one read that does not wait, so a
    // call when nothing changed costs a system call and nothing else. False when the watch was
    // overrun and changes were lost.
    bool takeChanges(std::vector<Change>& changes);

private:
    int m_fd = -1;
};

} // namespace qen::platform
