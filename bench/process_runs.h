// Whole-process figures for the benchmarks that run a script in tulve beside a reference
// interpreter: each program is started on its script file, in turn, a few times, and the
// median of each figure is kept.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

struct Figures {
    double seconds = 0;    // wall
    double cpuSeconds = 0; // user + system
    double megabytes = 0;  // peak resident
    bool ran = false;
};

// One program and the script it runs; an empty program is not run.
struct Run {
    std::string program;
    fs::path script;
};

inline std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin";
    size_t at = 0;
    while (at <= folders.size()) {
        const size_t end = std::min(folders.find(':', at), folders.size());
        const fs::path candidate = fs::path(folders.substr(at, end - at)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        at = end + 1;
    }
    return "";
}

inline void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Runs program with one argument, output thrown away.
inline Figures runOnce(const std::string& program, const std::string& argument) {
    std::fflush(stdout); // or the child would write what is buffered once more
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Figures f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    f.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    f.megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    f.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

inline Figures middle(std::vector<Figures> v) {
    if (v.empty()) return Figures{};
    Figures f;
    f.ran = std::all_of(v.begin(), v.end(), [](const Figures& x) { return x.ran; });
    auto medianOf = [&v](double Figures::*field) {
        std::sort(v.begin(), v.end(), [field](const Figures& l, const Figures& r) { return l.*field < r.*field; });
        return v[v.size() / 2].*field;
    };
    f.seconds = medianOf(&Figures::seconds);
    f.cpuSeconds = medianOf(&Figures::cpuSeconds);
    f.megabytes = medianOf(&Figures::megabytes);
    return f;
}

// The programs run in turn, so a drift of the machine's speed touches them alike; the
// median figures of each, in the order given.
inline std::vector<Figures> inTurn(const std::vector<Run>& runs, int times) {
    std::vector<std::vector<Figures>> all(runs.size());
    for (int i = 0; i < times; ++i) {
        for (size_t r = 0; r < runs.size(); ++r) {
            if (!runs[r].program.empty()) all[r].push_back(runOnce(runs[r].program, runs[r].script.string()));
        }
    }
    std::vector<Figures> result;
    for (const auto& figures : all) result.push_back(middle(figures));
    return result;
}

// The command line of a benchmark, [RUNS [TULVE]], the reference interpreters found on PATH
// and a scratch folder for the scripts.
struct Setup {
    int runs = 5;
    std::string tulve, lua, luajit;
    fs::path folder;

    Setup(int argc, char** argv, const char* name, const char* builtTulve)
        : runs(argc > 1 ? std::max(1, std::atoi(argv[1])) : 5), tulve(argc > 2 ? argv[2] : builtTulve),
          lua(findOnPath("lua5.4")), luajit(findOnPath("luajit")),
          folder(fs::temp_directory_path() / (std::string(name) + "." + std::to_string(getpid()))) {
        if (lua.empty()) std::printf("lua5.4 not found on PATH: the Lua side is skipped (tools/install-deps.sh bench)\n");
        if (luajit.empty()) std::printf("luajit not found on PATH: the LuaJIT side is skipped (tools/install-deps.sh bench)\n");
        fs::create_directories(folder);
        std::printf("CPU seconds and peak MB, the median of %d runs in turn ('!': the program failed)\n", runs);
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
    ~Setup() { fs::remove_all(folder); }

    // The figures of tulve on its script, then of Lua 5.4 and LuaJIT on theirs.
    std::vector<Figures> measure(const std::string& tulveScript, const std::string& luaScript) const {
        const fs::path tulveFile = folder / "script.tvs", luaFile = folder / "script.lua";
        write(tulveFile, tulveScript);
        write(luaFile, luaScript);
        return inTurn({{tulve, tulveFile}, {lua, luaFile}, {luajit, luaFile}}, runs);
    }
};

// "CPU-SECONDS MB" of a program that ran, '!' after them when it failed, dashes when it
// was not run.
inline std::string column(const Figures& f) {
    char text[64];
    if (f.cpuSeconds <= 0 && !f.ran) return "        -        -";
    std::snprintf(text, sizeof text, "%9.3f %8.1f%s", f.cpuSeconds, f.megabytes, f.ran ? "" : "!");
    return text;
}

// "A/Bx", or a dash without B.
inline std::string ratio(double a, double b) {
    char text[32];
    if (b <= 0) return "     -";
    std::snprintf(text, sizeof text, "%5.2fx", a / b);
    return text;
}

} // namespace bench
