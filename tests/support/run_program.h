// Runs a real program of ours with arguments and input, collecting what it printed.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct Outcome {
    int status = -1; // the exit status; -1 when the program did not exit in time
    std::string out, err;
};

namespace detail {

using Clock = std::chrono::steady_clock;

inline int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads both pipes until they close; false when the deadline passes first.
inline bool collect(int outFd, int errFd, Outcome& outcome, std::chrono::seconds limit) {
    pollfd fds[] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* into[] = {&outcome.out, &outcome.err};
    const auto deadline = Clock::now() + limit;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 2, remainingMs(deadline)) <= 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) into[i]->append(buffer, static_cast<size_t>(n));
            if (n <= 0) fds[i].fd = -1;
        }
    }
    return true;
}

} // namespace detail

// Runs program with the arguments and input on its standard input, in folder
// (the current one when empty); a program still running after the limit is killed.
inline Outcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& input = "", const std::string& folder = "",
                          std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    signal(SIGPIPE, SIG_IGN); // the program may exit without reading its input
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    for (int fd : {in[0], out[1], err[1]}) close(fd);
    Outcome outcome;
    // A program may exit without reading its input; a write it refuses is no fault.
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0 && errno != EPIPE) {
        ADD_FAILURE() << "cannot write the input";
    }
    close(in[1]);
    const bool finished = detail::collect(out[0], err[0], outcome, limit);
    if (!finished) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (finished && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    close(out[0]);
    close(err[0]);
    return outcome;
}

} // namespace testsupport
