#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "common/common_api.h"
#include "common/threading/mutex.h"

class event;
class thread;
class pooled_thread;

// One queued callback and the context it is called with (never dereferenced here).
struct pool_task {
    void (*callback)(void*);
    void* context;
};

// Runs callbacks on worker threads that a dispatcher thread creates in batches and
// retires after more than 30000 ms of idleness, keeping min_threads idle workers.
// Tasks are handed out first in, first out; idle workers in the order they became idle.
//
// destroy stops the dispatcher and waits until every worker has ended, including
// those still running a task, so no worker touches the pool once destroy returns and
// the pool may be deleted at once. A task that destroys its own pool is not waited for;
// its worker frees itself after the task returns and touches nothing of the pool.
// Hence stop every producer of long tasks (a common_timer_service runs its loop here)
// before destroy, or destroy waits for that loop.
class VARNEL_COMMON_API thread_pool {
public:
    thread_pool();
    virtual ~thread_pool();

    thread_pool(const thread_pool&) = delete;
    thread_pool& operator=(const thread_pool&) = delete;

    // True in every case; on a running pool it changes nothing.
    bool init();
    void destroy();

    // Queues the callback; dropped when it is null or the pool is not initialised.
    void call(void (*callback)(void*), void* context);

    std::uint32_t get_max() const;
    std::uint32_t get_min() const;
    void set_max(std::uint32_t value);
    void set_min(std::uint32_t value);

    // Read-only views for monitoring: workers alive, and of them those the dispatcher
    // counted idle at its last pass; whether init has run and destroy has not.
    std::uint32_t get_thread_count() const;
    std::uint32_t get_idle_count() const;
    bool is_initialised() const;

private:
    typedef std::deque<pooled_thread*> thread_list;

    std::uint32_t create_new_threads(std::uint32_t count, thread_list* list);
    void take_back_finished(thread_list* busy_threads, thread_list* idle_threads);
    void chek_time(thread_list* idle_threads);
    void clear(thread_list* idle_threads, thread_list* busy_threads);
    void main_thread_proc();
    static void main_thread_proc(void* pool);
    // Static on purpose: a worker may outlive its pool (see destroy) and then must not
    // run a member of it.
    static void pooled_thread_proc(pooled_thread* worker);
    static void pooled_thread_proc(void* worker);

    mutex pool_lock;
    std::atomic<std::uint32_t> max_threads;
    std::atomic<std::uint32_t> min_threads;
    event* wake_event;
    std::atomic<bool> stopping;
    std::deque<pool_task>* tasks;
    thread* main_thread;

    std::atomic<std::uint32_t> thread_count;
    std::atomic<std::uint32_t> idle_count;
    std::atomic<bool> initialised;
    // The pool's own worker that is running destroy from inside a task, else null.
    std::atomic<pooled_thread*> destroying_worker;
};
