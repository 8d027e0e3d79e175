// Linked into every test program that opens windows: while it runs, the program holds a display
// of its own, so that tests run side by side never share one (a game moves the display's one
// pointer every frame, and a full-screen switch changes the whole screen). It takes the first
// free display of those QEN_TEST_DISPLAYS lists (tools/with-display.sh --displays N starts them),
// or else waits for DISPLAY. A display is held through a lock on a file named for it, which the
// system releases when the program ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class Lock { TAKEN, BUSY, UNAVAILABLE };

// The descriptor stays open on success: the lock lasts as long as the program.
Lock lockDisplay(std::string display, bool wait) {
    std::replace(display.begin(), display.end(), '/', '_');
    const std::string file = "/tmp/qen-test-display" + display + ".lock";
    const int fd = open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return Lock::UNAVAILABLE;
    if (flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) return Lock::TAKEN;
    close(fd);
    return Lock::BUSY;
}

std::vector<std::string> candidateDisplays() {
    std::vector<std::string> displays;
    std::istringstream listed(std::getenv("QEN_TEST_DISPLAYS") ? std::getenv("QEN_TEST_DISPLAYS") : "");
    for (std::string display; listed >> display;) displays.push_back(display);
    if (displays.empty() && std::getenv("DISPLAY")) displays.push_back(std::getenv("DISPLAY"));
    return displays;
}

// With one display the lock waits; with several, the first free one is taken, trying again
// until one is. A display whose lock file cannot be made is used without one.
bool takeADisplay() {
    const std::vector<std::string> displays = candidateDisplays();
    if (displays.empty()) return false;
    for (;;) {
        for (const std::string& display : displays) {
            if (lockDisplay(display, displays.size() == 1) != Lock::BUSY) {
                setenv("DISPLAY", display.c_str(), 1);
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

[[maybe_unused]] const bool s_displayTaken = takeADisplay();

} // namespace
