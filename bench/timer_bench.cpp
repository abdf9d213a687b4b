// Tick lateness of threaded_timer and of a loaded multimedia_timer_service.
//
// Lateness is the time from a tick's grid point to the start of its callback, on
// steady_clock, reported two ways:
//   late_*   the grid starts at the call that started the timer (for a group: the
//            subscribe that created it), so it includes the thread's start-up;
//   grid_*   the grid the thread really keeps, which starts when the thread does;
//            its origin is estimated as the one that puts the timer's earliest tick
//            exactly on time.
// The timers schedule on tick_counter's whole milliseconds, rounded half up, so a tick
// can come up to half a millisecond before its point (negative late_*).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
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

struct lateness {
    std::vector<double> from_start;
    std::vector<double> on_grid;

    // One timer's callbacks: stamps[k][n] is callback n of its k-th user, due n + 1
    // periods after origin.
    void add_timer(clock_type::time_point origin, const std::vector<const std::vector<clock_type::time_point>*>& stamps,
                   double period_ms)
    {
        std::vector<double> late;
        for (const auto* user : stamps) {
            for (std::size_t n = 0; n < user->size(); ++n) {
                late.push_back(ms_between(origin, (*user)[n]) - period_ms * static_cast<double>(n + 1));
            }
        }
        if (late.empty()) return;
        const double start_up = *std::min_element(late.begin(), late.end());
        for (double l : late) {
            from_start.push_back(l);
            on_grid.push_back(l - start_up);
        }
    }
};

// Median, 99th percentile and maximum, in milliseconds.
void report_lateness(benchmark::State& state, lateness late)
{
    if (late.from_start.empty()) {
        state.SkipWithError("no ticks");
        return;
    }
    const auto report = [&](const char* name, std::vector<double>& values) {
        std::sort(values.begin(), values.end());
        const auto at = [&](double q) { return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))]; };
        state.counters[std::string(name) + "_median_ms"] = at(0.5);
        state.counters[std::string(name) + "_p99_ms"] = at(0.99);
        state.counters[std::string(name) + "_max_ms"] = values.back();
    };
    report("late", late.from_start);
    report("grid", late.on_grid);
    state.counters["ticks"] = static_cast<double>(late.from_start.size());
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
    lateness late;
    for (auto _ : state) {
        stamping_timer_user user(ticks);
        threaded_timer timer;
        const clock_type::time_point origin = clock_type::now();
        timer.start(&user, 20, high_priority);
        while (user.stamps.count < ticks) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        timer.stop();
        late.add_timer(origin, {&user.stamps.at}, 20.0);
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
    lateness late;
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

        for (std::size_t g = 0; g * per_group < users_count; ++g) {
            std::vector<const std::vector<clock_type::time_point>*> group;
            for (std::size_t i = g * per_group; i < std::min(users_count, (g + 1) * per_group); ++i) {
                group.push_back(&users[i]->stamps.at);
                calls += users[i]->stamps.at.size();
            }
            late.add_timer(created[g], group, 20.0);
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
