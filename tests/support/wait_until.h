#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Polls a condition until it holds or the time is up; true when it held. Bounds are
// meant to be generous: a slow machine only makes the wait longer.
template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A gate that blocking tasks wait on until the test opens it.
class test_gate {
public:
    void open()
    {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};
