#include "common/timers/threaded_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/timers/i_threaded_timer_user.h"
#include "tests/support/capturing_log.h"
#include "tests/support/early_waits.h"
#include "tests/support/event_creation_failure.h"
#include "tests/support/thread_end_counter.h"
#include "tests/support/wait_until.h"

namespace {

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a test waits for what must happen; only a fault uses it up.
constexpr milliseconds WAIT_LIMIT{10000};

// Records when each tick began, relative to `origin`, and which timer it came from.
class recording_user : public i_threaded_timer_user {
public:
    explicit recording_user(milliseconds work = milliseconds(0)) : work_(work) {}

    void threaded_timer_proc(threaded_timer* timer) override
    {
        note_thread_end_on_exit();
        {
            std::lock_guard<std::mutex> hold(lock_);
            ticks_ms_.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - origin).count());
            last_timer_ = timer;
        }
        ++calls_;
        if (work_.count() > 0) std::this_thread::sleep_for(work_);
    }

    int calls() const { return calls_.load(); }
    std::vector<double> ticks_ms() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return ticks_ms_;
    }
    threaded_timer* last_timer() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return last_timer_;
    }

    clock_type::time_point origin = clock_type::now();

private:
    const milliseconds work_;
    mutable std::mutex lock_;
    std::vector<double> ticks_ms_;
    threaded_timer* last_timer_ = nullptr;
    std::atomic<int> calls_{0};
};

TEST(threaded_timer, a_long_callback_keeps_the_grid_and_skips_missed_points)
{
    // A 500 ms callback on a 200 ms period runs past two grid points: ticks are due near
    // 200, 800, 1400 ms... A busy machine may make any tick late, never early, and a late
    // tick moves no later one: the grid stays where the thread began it. Ticking a period
    // after each callback (700 ms apart), or as soon as it returns (500 ms apart, a burst
    // of missed points), would put every second tick half a period off that grid.
    constexpr double PERIOD_MS = 200.0;
    constexpr double LATE_MS = 90.0;  // on the grid: this late at most, short of half a period
    recording_user user(milliseconds(500));
    threaded_timer timer;
    user.origin = clock_type::now();
    timer.start(&user, 200, false);
    ASSERT_TRUE(wait_until([&] { return user.calls() >= 7; }, 6 * WAIT_LIMIT));
    timer.stop();

    const std::vector<double> ticks = user.ticks_ms();
    ASSERT_GE(ticks.size(), 7u);
    std::string shown;
    for (std::size_t i = 0; i < 7; ++i) shown += " " + std::to_string(static_cast<long>(ticks[i]));
    SCOPED_TRACE("ticks at" + shown + " ms");
    EXPECT_GE(ticks[0], PERIOD_MS - 5.0) << "the first tick is due one period after the start";
    // How late a tick is after the last point of an anchor's grid. A tick may come a
    // millisecond early by the timer's whole-millisecond clock, which rounds apart from
    // this one by up to another.
    const auto late = [&](double tick, double anchor) {
        return std::fmod(tick - anchor + 2.0 + 1000.0 * PERIOD_MS, PERIOD_MS) - 2.0;
    };
    // The grid is found from the ticks: anchored on the tick least late, it holds every
    // tick that came in time. Most ticks must; a load spike may delay a few.
    int best_on_grid = 0;
    double anchor = ticks[0];
    for (std::size_t a = 0; a < 7; ++a) {
        int on_grid = 0;
        for (std::size_t i = 0; i < 7; ++i) on_grid += late(ticks[i], ticks[a]) <= LATE_MS ? 1 : 0;
        if (on_grid > best_on_grid) {
            best_on_grid = on_grid;
            anchor = ticks[a];
        }
    }
    EXPECT_GE(best_on_grid, 5) << "ticks are off the 200 ms grid";
    // Two ticks in a row on the grid are three points or more apart: their grid points
    // are exact, however late the ticks were.
    for (std::size_t i = 1; i < 7; ++i) {
        if (late(ticks[i - 1], anchor) > LATE_MS || late(ticks[i], anchor) > LATE_MS) continue;
        SCOPED_TRACE(i);
        const long points =
            std::lround((ticks[i] - late(ticks[i], anchor) - ticks[i - 1] + late(ticks[i - 1], anchor)) / PERIOD_MS);
        EXPECT_GE(points, 3) << "missed grid points were not skipped";
    }
}

TEST(threaded_timer, stop_during_a_wait_ends_the_thread_without_a_further_tick)
{
    recording_user user;
    threaded_timer timer;
    const int ended_before = ended_thread_count();
    timer.start(&user, 10, false);
    ASSERT_TRUE(wait_until([&] { return user.calls() >= 1; }, WAIT_LIMIT));
    timer.stop();
    const int calls_at_stop = user.calls();
    EXPECT_TRUE(wait_until([&] { return ended_thread_count() == ended_before + 1; }, WAIT_LIMIT)) << "the thread did not end";
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(user.calls(), calls_at_stop);

    // A long wait is cut short at once rather than run out.
    recording_user idle;
    threaded_timer slow;
    slow.start(&idle, 60000, false);
    std::this_thread::sleep_for(milliseconds(20));
    const auto before = clock_type::now();
    slow.stop();
    EXPECT_LT(clock_type::now() - before, std::chrono::seconds(10));
    EXPECT_EQ(idle.calls(), 0);
}

// Each user is made before its timer: the timer's destructor ends the ticks, and a user
// gone before it could still be ticked.
TEST(threaded_timer, stop_on_a_stopped_timer_changes_nothing)
{
    recording_user user;
    threaded_timer timer;
    timer.stop();
    timer.stop();
    timer.start(&user, 5, false);
    EXPECT_TRUE(wait_until([&] { return user.calls() >= 1; }, WAIT_LIMIT));
}

TEST(threaded_timer, restart_with_another_user_ends_the_old_ticks)
{
    recording_user first;
    recording_user second;
    threaded_timer timer;
    timer.start(&first, 5, false);
    ASSERT_TRUE(wait_until([&] { return first.calls() >= 2; }, WAIT_LIMIT));
    timer.start(&second, 5, true);
    const int first_calls = first.calls();
    ASSERT_TRUE(wait_until([&] { return second.calls() >= 3; }, WAIT_LIMIT));
    timer.stop();
    EXPECT_EQ(first.calls(), first_calls) << "the old user was called after the restart";
    EXPECT_EQ(second.last_timer(), &timer);
    EXPECT_EQ(first.last_timer(), &timer);
}

TEST(threaded_timer, a_null_user_ticks_without_calling_anyone)
{
    recording_user user;
    threaded_timer timer;
    timer.start(nullptr, 1, false);
    std::this_thread::sleep_for(milliseconds(30));
    timer.stop();

    timer.start(&user, 1, false);
    EXPECT_TRUE(wait_until([&] { return user.calls() >= 3; }, WAIT_LIMIT));
}

TEST(threaded_timer, a_period_of_zero_or_less_leaves_the_timer_stopped)
{
    struct case_ {
        const char* name;
        std::int32_t period;
    };
    const case_ cases[] = {{"zero", 0}, {"minus one", -1}, {"most negative", INT_MIN}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        recording_user running;
        recording_user refused;
        threaded_timer timer;
        timer.start(&running, 2, false);
        ASSERT_TRUE(wait_until([&] { return running.calls() >= 1; }, WAIT_LIMIT));
        timer.start(&refused, c.period, false);
        const int running_calls = running.calls();
        std::this_thread::sleep_for(milliseconds(30));
        EXPECT_EQ(refused.calls(), 0);
        EXPECT_EQ(running.calls(), running_calls) << "the old thread was not ended";
    }
}

TEST(threaded_timer, the_destructor_stops_a_running_timer)
{
    recording_user user;
    const int ended_before = ended_thread_count();
    {
        threaded_timer timer;
        timer.start(&user, 2, false);
        ASSERT_TRUE(wait_until([&] { return user.calls() >= 1; }, WAIT_LIMIT));
    }
    const int calls = user.calls();
    EXPECT_TRUE(wait_until([&] { return ended_thread_count() == ended_before + 1; }, WAIT_LIMIT)) << "the thread did not end";
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(user.calls(), calls);
}

// The system may end a timed wait early, by up to a clock tick on Windows, or even at once
// without time passing. Such a wait is neither a tick nor a failure: the timer waits for
// the rest of the period and goes on ticking on its grid.
TEST(threaded_timer, waits_that_end_early_leave_the_ticks_on_the_grid)
{
    struct case_ {
        const char* name;
        e_early_wait how;
    };
    const case_ cases[] = {{"half way", e_early_wait::half_way}, {"at once", e_early_wait::at_once}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        struct early_waking_user : recording_user {
            void threaded_timer_proc(threaded_timer* timer) override
            {
                // On the timer's thread: its next waits end early.
                if (calls() == 0) end_next_waits_early(6, how);
                recording_user::threaded_timer_proc(timer);
                left = early_waits_left();
            }
            e_early_wait how = e_early_wait::at_once;
            std::atomic<int> left{-1};
        } user;
        user.how = c.how;
        threaded_timer timer;
        user.origin = clock_type::now();
        timer.start(&user, 20, false);
        // Each period uses one early wait or more, however late the thread runs; a tick
        // after the last of them shows the timer went on ticking.
        EXPECT_TRUE(wait_until([&] { return user.left.load() == 0 && user.calls() >= 5; }, WAIT_LIMIT))
            << "the timer stopped ticking";
        timer.stop();
        EXPECT_EQ(user.left.load(), 0) << "the early waits were not all used";
        // Tick n is due a period after tick n - 1's grid point, counted from the start at
        // the earliest; it may be late, never early (the tick counter may read a
        // millisecond short of its deadline).
        const std::vector<double> ticks = user.ticks_ms();
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(ticks[i], 20.0 * static_cast<double>(i + 1) - 2.0) << "a tick came ahead of the grid";
        }
    }
}

class counting_timer_user : public i_threaded_timer_user {
public:
    void threaded_timer_proc(threaded_timer*) override { ++calls; }
    std::atomic<int> calls{0};
};

// A wait that cannot wait would tick without pause and could never see stop: the
// thread ends after the one failed wait that the event reports.
TEST(threaded_timer_failure, a_failed_wait_ends_the_thread_without_ticking)
{
    capturing_log log;
    installed_log install(&log);
    counting_timer_user user;
    threaded_timer timer;
    fail_event_creation(creation_error());
    timer.start(&user, 5, false);
    fail_event_creation(0);
    // The creation's error, then the one of the thread's wait, once the thread has run.
    ASSERT_TRUE(wait_until([&] { return log.errors().size() >= 2; }, WAIT_LIMIT)) << "the thread never waited";
    const std::size_t settled = log.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(log.size(), settled) << "the thread goes on after its wait failed";
    timer.stop();
    EXPECT_EQ(user.calls, 0);

    const std::string broken = std::to_string(broken_event_error());
    const std::vector<std::string> expected{
        "event.event -- CreateEvent() failed. error = " + std::to_string(creation_error()) + ".",
        "event.wait -- WaitForSingleObject() failed. returned value = 4294967295. error = " + broken + ".",
        "event.set -- SetEvent() failed. error = " + broken + ".",
        "event.~event -- CloseHandle() failed. error = " + broken + "."};
    EXPECT_EQ(log.errors(), expected);

    // The timer starts afresh with a working event.
    timer.start(&user, 5, false);
    wait_until([&] { return user.calls >= 2; }, std::chrono::seconds(10));
    timer.stop();
    EXPECT_GE(user.calls, 2);
}

}  // namespace
