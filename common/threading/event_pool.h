#pragma once

#include <atomic>
#include <cstddef>
#include <deque>

#include "common/common_api.h"
#include "common/threading/mutex.h"

class event;
class thread;

// A stock of manual-reset events to borrow and give back, kept by a maintenance thread
// that looks at it once a second: fewer than two spare events get five more; more than
// ten are thinned down to ten by deleting the most recently returned ones (the back of
// the list), so the events next in line keep their order. A returned event is handed
// out again as it is, signalled or not.
//
// While the pool is not started, get_event makes a fresh event and release_event
// deletes the event it is given, so nothing leaks. A null event is never stored.
class VARNEL_COMMON_API event_pool {
public:
    event_pool();
    virtual ~event_pool();

    event_pool(const event_pool&) = delete;
    event_pool& operator=(const event_pool&) = delete;

    void start();
    // Returns once the maintenance thread has noticed, within about a second.
    void stop();

    event* get_event();
    void release_event(event* e);

    // Read-only view for monitoring: spare events in stock (0 while not started).
    std::size_t get_free_count();

private:
    void clear();
    void main_thread_proc();
    static void main_thread_proc(void* pool);

    std::atomic<bool> stopping;
    std::deque<event*>* free_events;
    thread* main_thread;
    mutex pool_lock;
    event* wake_event;
};
