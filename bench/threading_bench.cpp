// What the pools and timers pay on their hot paths: a tick read on every loop pass,
// an event signal per wake-up, and a thread start per new worker.
#include <benchmark/benchmark.h>

#include "common/threading/event.h"
#include "common/threading/thread.h"
#include "common/timers/performance_counter.h"
#include "common/timers/tick_counter.h"

namespace {

void tick_counter_get_current(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(tick_counter::get_current());
}
BENCHMARK(tick_counter_get_current)->ThreadRange(1, 4);

void performance_counter_elapsed(benchmark::State& state)
{
    performance_counter counter;
    counter.reset();
    for (auto _ : state) benchmark::DoNotOptimize(counter.get_elapsed_ms_f());
}
BENCHMARK(performance_counter_elapsed);

void event_set_then_poll(benchmark::State& state)
{
    event e(true);
    for (auto _ : state) {
        e.set();
        benchmark::DoNotOptimize(e.wait(0));
    }
}
BENCHMARK(event_set_then_poll);

void nothing(void*) {}

void thread_start_and_join(benchmark::State& state)
{
    thread t;
    for (auto _ : state) {
        t.start(&nothing, nullptr);
        t.join();
    }
}
BENCHMARK(thread_start_and_join)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
