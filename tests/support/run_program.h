// Runs a real program of ours with arguments and input, collecting what it printed.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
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

// A program started with its standard streams on pipes.
struct Started {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
};

// Starts program with the arguments in folder (the current one when empty), with the
// variables of environment ("NAME=value") added to its own.
inline Started startProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& folder = "", const std::vector<std::string>& environment = {}) {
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
        for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    for (int fd : {in[0], out[1], err[1]}) close(fd);
    return {pid, in[1], out[0], err[0]};
}

// Collects what a started program prints until it exits; one still running after the limit is killed.
inline Outcome finishProgram(const Started& started, Outcome outcome = {},
                             std::chrono::seconds limit = std::chrono::seconds(20)) {
    const bool finished = detail::collect(started.out, started.err, outcome, limit);
    if (!finished) kill(started.pid, SIGKILL);
    int status = 0;
    waitpid(started.pid, &status, 0);
    if (finished && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    close(started.out);
    close(started.err);
    return outcome;
}

// Runs program with the arguments and input on its standard input, in folder
// (the current one when empty); a program still running after the limit is killed.
inline Outcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& input = "", const std::string& folder = "",
                          std::chrono::seconds limit = std::chrono::seconds(20),
                          const std::vector<std::string>& environment = {}) {
    const Started started = startProgram(program, arguments, folder, environment);
    if (started.pid < 0) return {};
    // A program may exit without reading its input; a write it refuses is no fault.
    if (!input.empty() && write(started.in, input.data(), input.size()) < 0 && errno != EPIPE) {
        ADD_FAILURE() << "cannot write the input";
    }
    close(started.in);
    return finishProgram(started, {}, limit);
}

// Reads a started program's standard error (kept in outcome) until it holds text; false when
// the program closes it or the limit passes first.
inline bool awaitError(const Started& started, const std::string& text, Outcome& outcome,
                       std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = detail::Clock::now() + limit;
    pollfd fd{started.err, POLLIN, 0};
    while (outcome.err.find(text) == std::string::npos) {
        if (poll(&fd, 1, detail::remainingMs(deadline)) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(started.err, buffer, sizeof buffer);
        if (n <= 0) return false;
        outcome.err.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// How long a program may take to end once it is told to: far below the many seconds a stuck
// loop takes, yet with room for a 2-core machine running the suite two tests at a time beside
// a build (a second was seen to be too little there); twice that in the sanitizer build, whose
// every exit also runs the leak check over the whole heap.
#if defined(__SANITIZE_ADDRESS__)
constexpr double PROMPT_EXIT_SECONDS = 6.0;
#else
constexpr double PROMPT_EXIT_SECONDS = 3.0;
#endif

// Once a started program's standard error holds text, does act and collects the rest; seconds
// is how long the program took to exit after act (the limit when it did not).
inline Outcome actWhenShown(const Started& started, const std::string& text, const std::function<void()>& act,
                            double& seconds, std::chrono::seconds limit = std::chrono::seconds(20)) {
    close(started.in);
    Outcome outcome;
    if (!awaitError(started, text, outcome, limit)) {
        ADD_FAILURE() << "the program never wrote \"" << text << "\"; it wrote:\n" << outcome.err;
        return finishProgram(started, outcome, std::chrono::seconds(0));
    }
    const auto acted = detail::Clock::now();
    act();
    outcome = finishProgram(started, outcome, limit);
    seconds = std::chrono::duration<double>(detail::Clock::now() - acted).count();
    return outcome;
}

} // namespace testsupport
