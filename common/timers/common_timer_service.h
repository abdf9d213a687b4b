#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "common/common_api.h"
#include "common/threading/mutex.h"

class event;
class thread_pool;

// One scheduled callback, copied into the queue and out and back by the loop.
struct timer_subscriber {
    void (*callback)(void*);
    void* context;
    std::uint64_t elapsed_ms;   // counted since added or last fired
    std::uint64_t interval_ms;  // the delay, or the period
    std::uint64_t last_tick_ms; // tick reading up to which elapsed_ms is counted
    bool periodic;
};

// Calls callbacks once or periodically after a delay in milliseconds. The schedule
// loop runs as one long task of a thread pool and hands due callbacks to the same
// pool, so a slow callback never delays the schedule. The queue is ordered by
// interval; equal intervals keep the order they were added in. The loop is woken only
// when a new record becomes the front of the queue.
//
// A periodic interval of 0 fires at most once per millisecond instead of leaving the
// loop waiting without limit. init fails when the pool is not initialised, since the
// pool would drop the loop; destroy never waits for a loop that will not run.
class VARNEL_COMMON_API common_timer_service {
public:
    explicit common_timer_service(thread_pool* pool);
    virtual ~common_timer_service();

    common_timer_service(const common_timer_service&) = delete;
    common_timer_service& operator=(const common_timer_service&) = delete;

    // False, creating nothing, when the pool is null or not initialised.
    bool init();

    void add_subscriber(void (*callback)(void*), void* context, std::uint64_t interval_ms);
    void add_subscriber(void (*callback)(void*), void* context, std::uint64_t interval_ms, bool periodic);

    // Makes periodic records of the pair one-shots: every one with an interval of 0,
    // otherwise the first whose interval equals it. Each fires once more when due.
    void cancel_periodicity(void (*callback)(void*), void* context);
    void cancel_periodicity(void (*callback)(void*), void* context, std::uint64_t interval_ms);

    // Stops the loop and deletes the events; the queue keeps its records. Harmless twice.
    void destroy();

    // Read-only view for monitoring: records in the queue.
    std::size_t get_subscriber_count();

private:
    bool forward_or_stop(std::uint64_t wait_ms);
    void main_thread_proc();
    static void main_thread_proc(void* service);

    event* wake_event;
    event* stopped_event;
    thread_pool* pool;
    std::atomic<bool> stopping;
    mutex subscribers_lock;
    std::deque<timer_subscriber> subscribers;
    // Set by the loop when it starts, so destroy can tell a loop that never ran.
    std::atomic<bool> loop_started;
};
