// The tulve shell run on a pseudo-terminal, as a person at a terminal runs it.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace testsupport {

// tulve on a pseudo-terminal: what is typed and what it shows, echo included.
class Terminal {
public:
    // home: the HOME the shell gets, where it keeps its history; empty: the test's own.
    // arguments: what the shell is started with besides its name.
    explicit Terminal(const std::string& home = "", const std::vector<std::string>& arguments = {}) {
        std::vector<char*> argv{const_cast<char*>(TULVE_PATH)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        m_pid = forkpty(&m_fd, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            if (!home.empty()) setenv("HOME", home.c_str(), 1);
            execv(TULVE_PATH, argv.data());
            _exit(127);
        }
    }
    ~Terminal() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0) close(m_fd);
    }

    bool started() const { return m_pid > 0; }
    // The line editor sets the terminal up after it draws its prompt, and keys typed before
    // that may be flushed: a person types no faster than this.
    void type(const std::string& keys) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (write(m_fd, keys.data(), keys.size()) < 0) ADD_FAILURE() << "cannot type";
    }

    // Waits up to limit until text shows after whatever earlier waits matched.
    bool expect(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(10)) {
        const auto deadline = detail::Clock::now() + limit;
        for (;;) {
            const size_t at = m_seen.find(text, m_matched);
            if (at != std::string::npos) {
                m_matched = at + text.size();
                return true;
            }
            if (!readSome(deadline)) return false;
        }
    }

    // The exit status, or -1 when the program does not exit in time.
    int exitStatus() {
        const auto deadline = detail::Clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (detail::Clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& seen() const { return m_seen; }

private:
    bool readSome(detail::Clock::time_point deadline) {
        pollfd fd{m_fd, POLLIN, 0};
        if (poll(&fd, 1, detail::remainingMs(deadline)) <= 0) return false;
        char buffer[1024];
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        m_seen.append(buffer, static_cast<size_t>(n));
        return true;
    }

    int m_fd = -1;
    pid_t m_pid = -1;
    std::string m_seen;
    size_t m_matched = 0;
};

} // namespace testsupport
