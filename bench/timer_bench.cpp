// Tick lateness of threaded_timer and of a loaded multimedia_timer_service.
//
// Lateness is the time from a tick's grid point to the start of its callback, on
// steady_clock. The grid starts at the call that started the timer (for a group: the
// subscribe that created it), so the figures include the thread's start-up and the
// whole-millisecond resolution of tick_counter, on which the timers schedule: rounded
// half up, it can put a tick up to half a millisecond early (negative lateness).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "common/timers/i_threaded_timer_user.h"
#include "common/timers/multimedia_timer_service.h"
#include "common/timers/multimedia_timer_user.h"
#include "common/timers/threaded_timer.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_between(clock_type::time_point from, clock_type::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Median, 99th percentile and maximum of the lateness, in milliseconds.
void report_lateness(benchmark::State& state, std::vector<double> late_ms)
{
    if (late_ms.empty()) {
        state.SkipWithError("no ticks");
        return;
    }
    std::sort(late_ms.begin(), late_ms.end());
    const auto at = [&](double q) { return late_ms[static_cast<std::size_t>(q * static_cast<double>(late_ms.size() - 1))]; };
    state.counters["late_median_ms"] = at(0.5);
    state.counters["late_p99_ms"] = at(0.99);
    state.counters["late_max_ms"] = late_ms.back();
    state.counters["ticks"] = static_cast<double>(late_ms.size());
}

// The start time of each callback, up to a fixed count, written without allocating.
struct tick_stamps {
    explicit tick_stamps(std::size_t ticks) { at.reserve(ticks); }
    void stamp()
    {
        if (at.size() == at.capacity()) return;
        at.push_back(clock_type::now());
        ++count;
    }
    std::vector<clock_type::time_point> at;  // read once the ticks have ended
    std::atomic<std::size_t> count{0};
};

class stamping_timer_user : public i_threaded_timer_user {
public:
    explicit stamping_timer_user(std::size_t ticks) : stamps(ticks) {}
    void threaded_timer_proc(threaded_timer*) override { stamps.stamp(); }
    tick_stamps stamps;
};

// A 20 ms threaded_timer with an empty callback: tick n is due n periods after start.
void threaded_timer_lateness(benchmark::State& state)
{
    const bool high_priority = state.range(0) != 0;
    const std::size_t ticks = 250;  // 5 s
    std::vector<double> late;
    for (auto _ : state) {
        stamping_timer_user user(ticks);
        threaded_timer timer;
        const clock_type::time_point origin = clock_type::now();
        timer.start(&user, 20, high_priority);
        while (user.stamps.count < ticks) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        timer.stop();
        for (std::size_t n = 0; n < user.stamps.at.size(); ++n) {
            late.push_back(ms_between(origin, user.stamps.at[n]) - 20.0 * static_cast<double>(n + 1));
        }
    }
    report_lateness(state, std::move(late));
}
BENCHMARK(threaded_timer_lateness)->ArgName("high_priority")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

class stamping_media_user : public multimedia_timer_user {
public:
    stamping_media_user(multimedia_timer_service* service, std::size_t ticks)
        : multimedia_timer_user(service), stamps(ticks)
    {
    }
    void multimedia_timer_proc() override { stamps.stamp(); }
    tick_stamps stamps;
};

// 1000 users at 20 ms: ten a group, so 100 groups and threads. Every user's call n is
// due n periods after its group was created. CPU time is the whole process's over the
// ticking, divided by the group ticks and by the user calls.
void multimedia_timer_service_1000_users(benchmark::State& state)
{
    const std::size_t users_count = 1000;
    const std::size_t per_group = 10;
    const std::size_t ticks = 150;  // 3 s
    std::vector<double> late;
    double cpu_ms = 0;
    double wall_ms = 0;
    std::size_t calls = 0;
    std::size_t groups = 0;
    for (auto _ : state) {
        multimedia_timer_service service;
        std::vector<std::unique_ptr<stamping_media_user>> users;
        std::vector<clock_type::time_point> created;
        for (std::size_t i = 0; i < users_count; ++i) users.push_back(std::make_unique<stamping_media_user>(&service, ticks));

        const std::clock_t cpu_start = std::clock();
        const clock_type::time_point wall_start = clock_type::now();
        for (std::size_t i = 0; i < users_count; ++i) {
            if (i % per_group == 0) created.push_back(clock_type::now());
            users[i]->timer_start(20);
        }
        groups = service.get_group_count();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            bool done = true;
            for (auto& user : users) done = done && user->stamps.count >= ticks;
            if (done) break;
        }
        service.clear();
        cpu_ms += 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        wall_ms += ms_between(wall_start, clock_type::now());

        for (std::size_t i = 0; i < users_count; ++i) {
            const clock_type::time_point origin = created[i / per_group];
            for (std::size_t n = 0; n < users[i]->stamps.at.size(); ++n) {
                late.push_back(ms_between(origin, users[i]->stamps.at[n]) - 20.0 * static_cast<double>(n + 1));
            }
            calls += users[i]->stamps.at.size();
        }
    }
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["cpu_per_group_tick_us"] = 1000.0 * cpu_ms / (static_cast<double>(calls) / per_group);
    state.counters["cpu_per_user_call_us"] = 1000.0 * cpu_ms / static_cast<double>(calls);
    state.counters["cpu_share_of_one_core"] = cpu_ms / wall_ms;
    report_lateness(state, std::move(late));
}
BENCHMARK(multimedia_timer_service_1000_users)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
