// A virtual X display of one test's own, which the test may take away under a program.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class PrivateDisplay {
public:
    // Starts Xvfb on a display number it finds free itself; name() is empty when it failed.
    PrivateDisplay() {
        int ready[2];
        if (pipe(ready) != 0) return;
        m_server = fork();
        if (m_server == 0) {
            close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes the number it took, and a new line, once it takes clients.
        pollfd fd{ready[0], POLLIN, 0};
        std::string number;
        char c = 0;
        while (poll(&fd, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        if (c == '\n' && !number.empty()) m_name = ":" + number;
        close(ready[0]);
    }
    ~PrivateDisplay() { stop(); }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::string& name() const { return m_name; }
    // Takes the display away, as when an X server dies.
    void stop() {
        if (m_server <= 0) return;
        kill(m_server, SIGKILL);
        waitpid(m_server, nullptr, 0);
        m_server = -1;
    }

private:
    pid_t m_server = -1;
    std::string m_name;
};

} // namespace testsupport
