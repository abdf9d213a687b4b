/*
 * Collects the indexes of calls with news under one lock and hands them over in one batch, flagged
 * keeping an index from being queued twice in between.
 */
#include "analysis/kit/call_wakeup.h"

void call_wakeup::signal(std::size_t index)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (index < flagged.size() && flagged[index] == 0) {
            flagged[index] = 1;
            pending.push_back(index);
            wake = waiting;
        }
    }
    if (wake) news.notify_one();
}

void call_wakeup::poke()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        poked = true;
    }
    news.notify_one();
}

void call_wakeup::wait(std::chrono::steady_clock::time_point deadline, std::vector<std::size_t>& ready)
{
    ready.clear();
    std::unique_lock<std::mutex> guard(lock);
    waiting = true;
    // The predicate is tested before sleeping, so news or a poke that came earlier is not lost.
    news.wait_until(guard, deadline, [this] { return !pending.empty() || poked; });
    waiting = false;
    poked = false;
    ready.swap(pending);
    // Cleared under the same lock, so the next signal queues the call again.
    for (std::size_t index : ready) flagged[index] = 0;
}
