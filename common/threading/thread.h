#pragma once

#include <cstdint>

#include "common/common_api.h"

class i_runnable;
class thread_impl;

// A fixed 32-bit type: the host may pass any 32-bit value.
enum e_thread_priority : std::int32_t {
    priority_lowest = 0,
    priority_below_normal = 1,
    priority_normal = 2,
    priority_above_normal = 3,
    priority_highest = 4,
    priority_time_critical = 5,  // any other value selects normal
};

// One operating-system thread running a function or an i_runnable. The new thread reads
// its target once and then never touches this object, so a target may delete it.
// The destructor neither waits for nor stops the thread.
class VARNEL_COMMON_API thread {
public:
    thread();
    virtual ~thread();

    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    // Both do nothing while the thread runs; otherwise the given target replaces the old one.
    void start(void (*proc)(void*), void* arg);
    void start(i_runnable* runnable);

    void join();
    bool is_running();
    std::uint32_t get_tid() const;
    void set_thread_priority(e_thread_priority priority);

    static void set_current_thread_priority(e_thread_priority priority);
    static void sleep(std::uint32_t milliseconds);
    static void yield();
    static std::uint32_t current_get_tid();

private:
    void create_thread();

    thread_impl* impl;
};
