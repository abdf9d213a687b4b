// Thread pool: throughput of empty tasks from one and from four producers, and the
// latency from call to the start of the task.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/threading/thread_pool.h"

namespace {

constexpr int TASKS_PER_ITERATION = 20000;

void count_task(void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1, std::memory_order_relaxed); }

void wait_for_workers(thread_pool& pool)
{
    while (pool.get_idle_count() < pool.get_min()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Items per second: every task of an iteration queued and run.
void BM_throughput(benchmark::State& state)
{
    const int producers = static_cast<int>(state.range(0));
    thread_pool pool;
    pool.init();
    wait_for_workers(pool);
    for (auto _ : state) {
        std::atomic<int> done{0};
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&] {
                for (int i = 0; i < TASKS_PER_ITERATION / producers; ++i) pool.call(&count_task, &done);
            });
        }
        for (std::thread& t : threads) t.join();
        const int expected = TASKS_PER_ITERATION / producers * producers;
        while (done.load(std::memory_order_relaxed) < expected) std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * (TASKS_PER_ITERATION / producers * producers));
    state.counters["workers"] = pool.get_thread_count();
    pool.destroy();
}
BENCHMARK(BM_throughput)->Arg(1)->Arg(4)->ArgName("producers")->UseRealTime()->Unit(benchmark::kMillisecond);

struct start_stamp {
    std::atomic<long long> started_ns{0};
    static void run(void* self)
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        static_cast<start_stamp*>(self)->started_ns.store(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), std::memory_order_release);
    }
};

// Time from call until the task begins, on an idle pool; median and 99th percentile too.
void BM_call_to_start_latency(benchmark::State& state)
{
    thread_pool pool;
    pool.init();
    wait_for_workers(pool);
    std::vector<double> latencies_us;
    for (auto _ : state) {
        start_stamp stamp;
        const auto called = std::chrono::steady_clock::now();
        pool.call(&start_stamp::run, &stamp);
        long long started = 0;
        while ((started = stamp.started_ns.load(std::memory_order_acquire)) == 0) std::this_thread::yield();
        const long long called_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(called.time_since_epoch()).count();
        const double seconds = static_cast<double>(started - called_ns) * 1e-9;
        state.SetIterationTime(seconds);
        latencies_us.push_back(seconds * 1e6);
        // Let the worker go back to the idle list before the next call.
        while (pool.get_idle_count() < pool.get_min()) std::this_thread::yield();
    }
    std::sort(latencies_us.begin(), latencies_us.end());
    if (!latencies_us.empty()) {
        state.counters["p50_us"] = latencies_us[latencies_us.size() / 2];
        state.counters["p99_us"] = latencies_us[latencies_us.size() * 99 / 100];
        state.counters["max_us"] = latencies_us.back();
    }
    pool.destroy();
}
BENCHMARK(BM_call_to_start_latency)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
