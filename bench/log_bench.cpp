// Cost of one log line: formatting alone, and formatting plus one append to a file, beside
// spdlog's file sink flushed after every line.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/log_peer.h"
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

// A pointer takes the formatter's own path.
void BM_format_line_with_pointer(benchmark::State& state)
{
    discarding_log log;
    for (auto _ : state) log.write("voxsift_engine.memory_free -- ptr = 0x%p", static_cast<void*>(&log));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_format_line_with_pointer)->UseRealTime();

// A fresh directory for one round's files, in $TMPDIR (else /tmp), removed with the object.
class round_directory {
public:
    round_directory()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/varnel-log-bench-XXXXXX";
        const char* dir = ::mkdtemp(&pattern[0]);
        path = dir != nullptr ? dir : "";
    }
    ~round_directory()
    {
        if (!path.empty()) filesystem::directory_delete(path, true);
    }
    round_directory(const round_directory&) = delete;
    round_directory& operator=(const round_directory&) = delete;

    std::string path;
};

// The file log into a new file: seconds of one leg, or a negative value when the file
// could not be opened.
double file_log_leg(const std::string& directory, int threads, unsigned lines)
{
    file_log log;
    if (!log.create(directory.c_str(), "bench")) return -1;
    return seconds_of_threads(threads, lines,
                              [&](unsigned i, int t) { log.write(VARNEL_LOG_BENCH_MESSAGE "%u (%d)", i, t); });
}

constexpr unsigned LINES_PER_LEG = 200000;

// Each iteration is one round: the file log writes its lines into a new file from the
// given number of threads, then spdlog (when built with it) the same lines into another,
// in turn, the order swapped every round, so that a busy machine slows both alike. The
// iteration time is the file log's leg; the counters are medians over the rounds.
void BM_file_log_against_spdlog(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    const unsigned per_thread = LINES_PER_LEG / static_cast<unsigned>(threads);
    const double lines = static_cast<double>(per_thread) * threads;
    std::vector<double> ours, peer, ratio;
    bool ours_first = true;
    for (auto _ : state) {
        round_directory dir;
        double ours_seconds = 0, peer_seconds = 0;
        const auto run_ours = [&] { ours_seconds = file_log_leg(dir.path, threads, per_thread); };
#ifdef VARNEL_BENCH_SPDLOG
        const auto run_peer = [&] { peer_seconds = spdlog_leg(dir.path + "/spdlog.log", threads, per_thread); };
#else
        const auto run_peer = [] {};
#endif
        if (ours_first) {
            run_ours();
            run_peer();
        } else {
            run_peer();
            run_ours();
        }
        ours_first = !ours_first;
        if (dir.path.empty() || ours_seconds < 0) {
            state.SkipWithError("the log file could not be opened");
            return;
        }
        state.SetIterationTime(ours_seconds);
        ours.push_back(lines / ours_seconds);
        if (peer_seconds > 0) {
            peer.push_back(lines / peer_seconds);
            ratio.push_back(peer_seconds / ours_seconds);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines));
    state.counters["file_log_lines_s"] = median(ours);
    if (!peer.empty()) {
        state.counters["spdlog_lines_s"] = median(peer);
        state.counters["x_spdlog"] = median(ratio);  // above 1: the file log writes more lines a second
    }
}
BENCHMARK(BM_file_log_against_spdlog)->ArgName("threads")->Arg(1)->Arg(8)->Iterations(21)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
