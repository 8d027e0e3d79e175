// Live definitions at scale: N attributes follow one source, which then changes M times,
// in the tulve shell; beside Lua 5.4 (and LuaJIT) recomputing the N values by hand after
// each change. Whole processes, run in turn: CPU time and peak memory, the median of a few
// runs. Time per change must grow linearly with N: the last column is the time per
// re-evaluation, which should stay flat down the table.
//
// usage: reactive_bench [RUNS [TULVE]]   (default 5 runs, the tulve built beside this; Lua is
// looked up on PATH as lua5.4, LuaJIT as luajit)
#include <cstdio>
#include <string>
#include <vector>

#include "process_runs.h"

namespace {

using bench::Figures;

// d(rI) follows s(v) + I; s(v) is then set to 1, 2, ... M. The last value is printed, so a
// run that computed nothing would show.
std::string tulveScript(int definitions, int changes) {
    std::string text = "s(v) = 0;\n";
    for (int i = 0; i < definitions; ++i) text += "d(r" + std::to_string(i) + ") = s(v) + (" + std::to_string(i) + ");\n";
    for (int c = 1; c <= changes; ++c) text += "s(v) = " + std::to_string(c) + ";\n";
    return text + "%query d(r" + std::to_string(definitions - 1) + ");\n";
}

std::string luaScript(int definitions, int changes) {
    return "local n, m = " + std::to_string(definitions) + ", " + std::to_string(changes) + "\n" +
           "local s, d = 0, {}\n"
           "for i = 0, n - 1 do d[i] = s + i end\n"
           "for c = 1, m do\n"
           "  s = c\n"
           "  for i = 0, n - 1 do d[i] = s + i end\n"
           "end\n"
           "print(d[n - 1])\n";
}

} // namespace

int main(int argc, char** argv) {
    const bench::Setup setup(argc, argv, "reactive_bench", TULVE_PATH);
    const struct {
        int definitions, changes;
    } rows[] = {{500, 1000}, {1000, 100}, {1000, 1000}, {10000, 10}, {10000, 100}};
    std::printf("%11s %7s | %-18s | %-18s | %-18s | %6s %6s | %s\n", "definitions", "changes", "tulve cpu s, MB",
                "lua5.4", "luajit", "/lua", "/jit", "tulve ns/re-evaluation");
    for (const auto& row : rows) {
        const std::vector<Figures> f =
            setup.measure(tulveScript(row.definitions, row.changes), luaScript(row.definitions, row.changes));
        const Figures &t = f[0], &l = f[1], &j = f[2];
        const double evaluations = static_cast<double>(row.definitions) * (row.changes + 1);
        std::printf("%11d %7d | %s | %s | %s | %s %s | %.0f\n", row.definitions, row.changes, bench::column(t).c_str(),
                    bench::column(l).c_str(), bench::column(j).c_str(), bench::ratio(t.cpuSeconds, l.cpuSeconds).c_str(),
                    bench::ratio(t.cpuSeconds, j.cpuSeconds).c_str(), t.cpuSeconds / evaluations * 1e9);
        std::fflush(stdout);
    }
    return 0;
}
