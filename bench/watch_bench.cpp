// What live reload costs a frame when nothing changes: the watch's poll with many files
// watched (it reads the kernel's queue at most every 20 ms, and only reads the clock in
// between), the read itself, and the poll of a watch that is off (the engine with --no-watch),
// in the same run. The whole-frame comparison, the engine host with and without the watch, is
// bench/watch_frames.py.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/core/filewatch.h"
#include "src/platform/inotify_watcher.h"

namespace {

using qen::FileWatch;

// A folder of n files, each watched, as an engine that loaded n textures.
class Watched {
public:
    explicit Watched(int n) : m_folder(std::filesystem::temp_directory_path() / ("watch_bench_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(m_folder);
        FileWatch::enable(true);
        for (int i = 0; i < n; ++i) {
            const std::string path = (m_folder / ("file" + std::to_string(i) + ".tga")).string();
            std::ofstream(path) << i;
            FileWatch::watch(path, this, [] { return std::string(); });
        }
    }
    ~Watched() {
        FileWatch::enable(false);
        std::filesystem::remove_all(m_folder);
    }

private:
    std::filesystem::path m_folder;
};

void BM_IdlePoll(benchmark::State& state) {
    const Watched watched(static_cast<int>(state.range(0)));
    for (auto _ : state) FileWatch::poll();
}
BENCHMARK(BM_IdlePoll)->Arg(1)->Arg(100)->Arg(1000);

// One read of an empty queue: what a poll costs when its 20 ms have passed.
void BM_IdleRead(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / ("watch_bench_read_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    qen::platform::DirectoryWatcher watcher;
    std::string error;
    watcher.watchDirectory(folder.string(), error);
    std::vector<qen::platform::DirectoryWatcher::Change> changes;
    for (auto _ : state) {
        watcher.takeChanges(changes);
        changes.clear();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_IdleRead);

void BM_PollWithTheWatchOff(benchmark::State& state) {
    FileWatch::enable(false);
    for (auto _ : state) FileWatch::poll();
}
BENCHMARK(BM_PollWithTheWatchOff);

} // namespace

BENCHMARK_MAIN();
