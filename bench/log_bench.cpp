// Cost of one log line: formatting alone, and formatting plus one append to a file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/log/base_log.h"
#include "common/log/file_log.h"
#include "common/system/filesystem.h"

namespace {

// Formats every line and throws it away: the clock, the lock and the format.
class discarding_log : public base_log {
private:
    void write_out() override { benchmark::DoNotOptimize(line_buffer[0]); }
};

void BM_format_line(benchmark::State& state)
{
    discarding_log log;
    for (auto _ : state) log.write("voxsift_engine.analyze_memory -- ok, total feature count = %u", 396u);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_format_line)->ThreadRange(1, 4)->UseRealTime();

// One write per line, from 1 and 8 threads into one file: compare with spdlog's file sink
// flushed after every line, on the same message.
file_log* shared_file_log = nullptr;
std::string shared_directory;

void BM_file_log_line(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        char pattern[] = "/tmp/varnel-log-bench-XXXXXX";
        const char* dir = ::mkdtemp(pattern);
        shared_directory = dir != nullptr ? dir : "";
        shared_file_log = new file_log;
        if (dir == nullptr || !shared_file_log->create(dir, "bench")) state.SkipWithError("the log file could not be opened");
    }
    unsigned line = 0;
    const int thread = state.thread_index();
    for (auto _ : state) shared_file_log->write("voxsift_engine.analyze_memory -- ok, total feature count = %u (%d)", line++, thread);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete shared_file_log;
        shared_file_log = nullptr;
        if (!shared_directory.empty()) filesystem::directory_delete(shared_directory, true);
    }
}
BENCHMARK(BM_file_log_line)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
