// Whole-process figures of the tulve shell running a script of assignments, beside
// Lua 5.4 and LuaJIT filling the same table, run here one after the other: CPU time and
// peak memory of each process, the median of a few runs. Also the time per statement
// as scripts grow, and a long macro body defined and called in-process.
//
// usage: script_bench [RUNS [TULVE]]   (default 5 runs, the tulve built beside this; Lua is
// looked up on PATH as lua5.4, LuaJIT as luajit)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "objectdb/tulve.h"
#include "process_runs.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Figures;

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
    const bench::Setup setup(argc, argv, "script_bench", TULVE_PATH);
    const struct {
        const char* name;
        Shape shape;
        int statements;
    } rows[] = {
        {"one object", Shape::ONE_OBJECT, 10000},    {"one object", Shape::ONE_OBJECT, 100000},
        {"one object", Shape::ONE_OBJECT, 300000},   {"one object", Shape::ONE_OBJECT, 1000000},
        {"objects of 1000", Shape::OBJECTS_OF_1000, 100000},
    };
    std::printf("%-16s %10s | %-18s | %-18s | %-18s | %6s %6s %6s | %s\n", "shape", "statements", "tulve cpu s, MB",
                "lua5.4", "luajit", "/lua", "MB/lua", "/jit", "tulve us/statement");
    for (const auto& row : rows) {
        const std::vector<Figures> f =
            setup.measure(tulveScript(row.shape, row.statements), luaInBlocks(luaScript(row.shape, row.statements)));
        const Figures &t = f[0], &l = f[1], &j = f[2];
        std::printf("%-16s %10d | %s | %s | %s | %s %s %s | %.2f\n", row.name, row.statements, bench::column(t).c_str(),
                    bench::column(l).c_str(), bench::column(j).c_str(), bench::ratio(t.cpuSeconds, l.cpuSeconds).c_str(),
                    bench::ratio(t.megabytes, l.megabytes).c_str(), bench::ratio(t.cpuSeconds, j.cpuSeconds).c_str(),
                    t.cpuSeconds / row.statements * 1e6);
        std::fflush(stdout);
    }
    macroFigures();
    return 0;
}
