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

void BM_file_log_line(benchmark::State& state)
{
    char pattern[] = "/tmp/varnel-log-bench-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (dir == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    {
        file_log log;
        if (!log.create(dir, "bench")) state.SkipWithError("the log file could not be opened");
        for (auto _ : state) log.write("voxsift_engine.analyze_memory -- ok, total feature count = %u", 396u);
        state.SetItemsProcessed(state.iterations());
    }
    filesystem::directory_delete(dir, true);
}
BENCHMARK(BM_file_log_line);

}  // namespace

BENCHMARK_MAIN();
