#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/timers/multimedia_timer_user.h"
#include "tests/support/thread_end_counter.h"
#include "tests/support/wait_until.h"

// How long a timer test waits for what must happen; only a fault uses it up.
constexpr std::chrono::milliseconds WAIT_LIMIT{10000};

// A multimedia timer user that counts its ticks, tells whether one is running, and runs
// an optional action inside the tick.
class counting_user : public multimedia_timer_user {
public:
    explicit counting_user(multimedia_timer_service* service, int id = 0) : multimedia_timer_user(service), id(id) {}

    void multimedia_timer_proc() override
    {
        note_thread_end_on_exit();
        inside = true;
        ++calls;
        if (on_tick) on_tick(*this);
        inside = false;
    }

    const int id;
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::function<void(counting_user&)> on_tick;  // set before the user is started
};

// Blocks a tick until opened, so a test can act while a callback is known to run.
class tick_gate {
public:
    void hold() { open_ = false; }
    void open() { open_ = true; }
    // Called inside the tick: says it arrived, then waits, at most ten seconds.
    void pass()
    {
        arrived_ = true;
        wait_until([&] { return open_.load(); }, WAIT_LIMIT);
    }
    bool arrived() const { return arrived_.load(); }

private:
    std::atomic<bool> open_{true};
    std::atomic<bool> arrived_{false};
};
