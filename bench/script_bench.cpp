// Whole-process figures of the tulve shell running a script of assignments, beside
// Lua 5.4 filling the same table, both run here one after the other: wall time and
// peak memory of each process, the median of a few runs. Also the time per statement
// as scripts grow, and a long macro body defined and called in-process.
//
// usage: script_bench [RUNS [TULVE]]   (default 5 runs, the tulve built beside this; Lua is
// looked up on PATH as lua5.4)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "objectdb/tulve.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Figures {
    double seconds = 0;
    double megabytes = 0;
    bool ran = false;
};

// One object with n attributes, or n / 1000 objects of 1000 attributes each.
enum class Shape { ONE_OBJECT, OBJECTS_OF_1000 };

// The tables are made first, as in Lua: a path through a missing object would land
// each assignment on a fresh object of its own.
std::string tulveScript(Shape shape, int n) {
    std::string text;
    text.reserve(static_cast<size_t>(n) * 24);
    if (shape == Shape::ONE_OBJECT) {
        text += "x(a) = {};\n";
        for (int i = 0; i < n; ++i) text += "x(a)(" + std::to_string(i) + ") = " + std::to_string(i) + ";\n";
    } else {
        for (int o = 0; o * 1000 < n; ++o) text += "x(o" + std::to_string(o) + ") = {};\n";
        for (int i = 0; i < n; ++i) {
            text += "x(o" + std::to_string(i / 1000) + ")(" + std::to_string(i % 1000) + ") = " + std::to_string(i) + ";\n";
        }
    }
    return text;
}

std::string luaScript(Shape shape, int n) {
    std::string text;
    text.reserve(static_cast<size_t>(n) * 24);
    if (shape == Shape::ONE_OBJECT) {
        text += "x = {a = {}}\n";
        for (int i = 0; i < n; ++i) text += "x.a[" + std::to_string(i) + "] = " + std::to_string(i) + "\n";
    } else {
        text += "x = {}\n";
        for (int o = 0; o * 1000 < n; ++o) text += "x.o" + std::to_string(o) + " = {}\n";
        for (int i = 0; i < n; ++i) {
            text += "x.o" + std::to_string(i / 1000) + "[" + std::to_string(i % 1000) + "] = " + std::to_string(i) + "\n";
        }
    }
    return text;
}

// Lua's chunk is one function, and a function holds at most so many constants and
// statements: the assignments go in blocks of functions run one after the other.
std::string luaInBlocks(const std::string& script) {
    const size_t LINES_PER_BLOCK = 10000;
    std::string text = "local function block(f) f() end\n";
    size_t lines = 0, at = 0;
    bool open = false;
    while (at < script.size()) {
        const size_t end = script.find('\n', at);
        if (!open) text += "block(function()\n";
        open = true;
        text.append(script, at, end - at + 1);
        at = end + 1;
        if (++lines % LINES_PER_BLOCK == 0) {
            text += "end)\n";
            open = false;
        }
    }
    if (open) text += "end)\n";
    return text;
}

std::string findOnPath(const char* name) {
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

// Runs program with one argument, output thrown away; wall time and peak memory.
Figures runOnce(const std::string& program, const std::string& argument) {
    std::fflush(stdout); // or the child would write what is buffered once more
    const auto start = Clock::now();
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
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    f.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

// The two programs run in turn, so a drift of the machine's speed touches both alike.
std::pair<Figures, Figures> median(const std::string& tulve, const std::string& tulveFile, const std::string& lua,
                                   const std::string& luaFile, int runs) {
    std::vector<Figures> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(runOnce(tulve, tulveFile));
        if (!lua.empty()) b.push_back(runOnce(lua, luaFile));
    }
    auto middle = [](std::vector<Figures> v) {
        if (v.empty()) return Figures{};
        Figures f;
        f.ran = std::all_of(v.begin(), v.end(), [](const Figures& x) { return x.ran; });
        std::sort(v.begin(), v.end(), [](const Figures& l, const Figures& r) { return l.seconds < r.seconds; });
        f.seconds = v[v.size() / 2].seconds;
        std::sort(v.begin(), v.end(), [](const Figures& l, const Figures& r) { return l.megabytes < r.megabytes; });
        f.megabytes = v[v.size() / 2].megabytes;
        return f;
    };
    return {middle(a), middle(b)};
}

void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

double secondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A 200 000-character macro body: defined once, then called, in this process.
void macroFigures() {
    std::string body;
    for (int i = 0; body.size() < 200000; ++i) body += "m(v" + std::to_string(i % 1000) + ") = " + std::to_string(i) + ";\n";
    const std::string definition = "%define long {" + body + "}";
    tulve::Initialise();
    tulve::Parser parser;
    const double define = secondsOf([&] { parser << definition.c_str(); });
    const bool defined = parser.error() == tulve::Parser::E_NONE;
    const double call = secondsOf([&] { parser << "%long"; });
    const bool called = parser.error() == tulve::Parser::E_NONE;
    tulve::Finalise();
    std::printf("macro body of %zu characters: define %.1f ms%s, call %.1f ms%s\n", body.size(), define * 1e3,
                defined ? "" : " (FAILED)", call * 1e3, called ? "" : " (FAILED)");
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string tulve = argc > 2 ? argv[2] : TULVE_PATH;
    const std::string lua = findOnPath("lua5.4");
    if (lua.empty()) std::printf("lua5.4 not found on PATH: the Lua side is skipped\n");

    const fs::path folder = fs::temp_directory_path() / ("script_bench." + std::to_string(getpid()));
    fs::create_directories(folder);
    const struct {
        const char* name;
        Shape shape;
        int statements;
    } rows[] = {
        {"one object", Shape::ONE_OBJECT, 10000},    {"one object", Shape::ONE_OBJECT, 100000},
        {"one object", Shape::ONE_OBJECT, 300000},   {"one object", Shape::ONE_OBJECT, 1000000},
        {"objects of 1000", Shape::OBJECTS_OF_1000, 100000},
    };
    std::printf("%-16s %9s | %9s %8s | %9s %8s | %6s %6s | %s\n", "shape", "statements", "tulve s", "MB", "lua s",
                "MB", "time", "memory", "tulve us/statement");
    for (const auto& row : rows) {
        const fs::path tulveFile = folder / "script.tvs";
        const fs::path luaFile = folder / "script.lua";
        write(tulveFile, tulveScript(row.shape, row.statements));
        write(luaFile, luaInBlocks(luaScript(row.shape, row.statements)));
        const auto [t, l] = median(tulve, tulveFile, lua, luaFile, runs);
        const double perStatement = t.seconds / row.statements * 1e6;
        if (l.seconds > 0) {
            std::printf("%-16s %9d | %9.3f %8.1f | %9.3f %8.1f | %5.2fx %5.2fx | %.2f%s%s\n", row.name, row.statements,
                        t.seconds, t.megabytes, l.seconds, l.megabytes, t.seconds / l.seconds,
                        t.megabytes / l.megabytes, perStatement, t.ran ? "" : " (tulve FAILED)",
                        l.ran ? "" : " (lua FAILED)");
        } else {
            std::printf("%-16s %9d | %9.3f %8.1f | %9s %8s | %6s %6s | %.2f%s\n", row.name, row.statements, t.seconds,
                        t.megabytes, "-", "-", "-", "-", perStatement, t.ran ? "" : " (tulve FAILED)");
        }
        std::fflush(stdout);
    }
    fs::remove_all(folder);
    macroFigures();
    return 0;
}
