// A library that starts threads while it is being loaded, as a host's DLL may in its
// DllMain: its load-time code (a static constructor, which on Windows runs inside
// DllMain under the loader lock) starts a thread, a thread pool with a task, an event
// pool and a threaded timer. None of those may wait for a thread it started: under the
// loader lock no new thread can begin before loading has finished.
#include <atomic>
#include <cstdint>

#include "common/threading/event_pool.h"
#include "common/threading/thread.h"
#include "common/threading/thread_pool.h"
#include "common/timers/i_threaded_timer_user.h"
#include "common/timers/threaded_timer.h"

namespace {

class started_at_load : public i_threaded_timer_user {
public:
    started_at_load()
    {
        started.start(&note_run, this);
        pool.init();
        pool.call(&note_task, this);
        events.start();
        timer.start(this, 5, false);
    }

    void threaded_timer_proc(threaded_timer*) override { ++ticks; }

    static void note_run(void* self)
    {
        started_at_load* me = static_cast<started_at_load*>(self);
        me->seen_tid = thread::current_get_tid();
        ++me->runs;
    }
    static void note_task(void* self) { ++static_cast<started_at_load*>(self)->tasks; }

    std::atomic<int> runs{0};
    std::atomic<int> tasks{0};
    std::atomic<int> ticks{0};
    std::atomic<std::uint32_t> seen_tid{0};
    thread started;
    thread_pool pool;
    event_pool events;
    threaded_timer timer;
};

// Made while the library loads; load_time_stop ends it before the host unloads, since
// waiting for threads to end is no business of the loader lock either.
started_at_load* at_load = new started_at_load;

}  // namespace

// What ran since loading: 0 the thread's target, 1 the pool's task, 2 the timer's
// ticks, 3 the pool's workers, 4 the event pool's spare events.
extern "C" int load_time_count(int what)
{
    switch (what) {
    case 0: return at_load->runs;
    case 1: return at_load->tasks;
    case 2: return at_load->ticks;
    case 3: return static_cast<int>(at_load->pool.get_thread_count());
    case 4: return static_cast<int>(at_load->events.get_free_count());
    }
    return -1;
}

// The started thread's id as its object reports it (0) and as the thread saw it (1).
extern "C" std::uint32_t load_time_tid(int which)
{
    return which == 0 ? at_load->started.get_tid() : at_load->seen_tid.load();
}

extern "C" void load_time_stop()
{
    at_load->started.join();
    delete at_load;
    at_load = nullptr;
}
