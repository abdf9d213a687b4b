#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

// Wakes the thread that serves live calls when a packet of one of them came: each call's
// stream calls signal from its packet callback on the io service's thread, right after the
// packet's audio was collected, and the serving thread waits here, never polling. Each call
// with news is handed out once however many packets it had meanwhile.
class call_wakeup {
public:
    explicit call_wakeup(std::size_t calls) : flagged(calls, 0) {}

    // Call `index` has news; any thread. Never blocks for long: the lock guards a push.
    void signal(std::size_t index);
    // Waits until some call has news, `deadline` passes or stop is asked; the calls with news
    // into `ready` (emptied first), each once.
    void wait(std::chrono::steady_clock::time_point deadline, std::vector<std::size_t>& ready);
    // Wakes the waiting thread at once, for a stop asked on another thread.
    void poke();

private:
    std::mutex lock;
    std::condition_variable news;
    std::vector<std::size_t> pending;
    std::vector<char> flagged;  // a call already in pending
    bool poked = false;
    bool waiting = false;  // the serving thread sleeps: only then is it notified
};
