/*
 * Waits by checking a condition against a steady-clock deadline, and counts finished threads
 * through a thread-local object whose destructor adds to a shared atomic.
 */
#include "tests/support/polling.h"

#include <atomic>
#include <thread>

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // One last check, since the condition may have come true after the failed one.
        if (std::chrono::steady_clock::now() >= give_up) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace {

std::atomic<int> ended_threads{0};

struct thread_end_marker {
    bool armed = false;
    ~thread_end_marker()
    {
        if (armed) ++ended_threads;
    }
};

thread_local thread_end_marker marker;

}  // namespace

void note_thread_end_on_exit() { marker.armed = true; }

int ended_thread_count() { return ended_threads.load(); }
