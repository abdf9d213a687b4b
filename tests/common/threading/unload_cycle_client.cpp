// A module a host loads and unloads over and over: each cycle runs the thread pool and
// every timer kind of the common library a little, then destroys them all.
#include <atomic>

#include "common/threading/event.h"
#include "common/threading/event_pool.h"
#include "common/threading/thread.h"
#include "common/threading/thread_pool.h"
#include "common/timers/common_timer_service.h"
#include "common/timers/i_threaded_timer_user.h"
#include "common/timers/multimedia_timer_service.h"
#include "common/timers/multimedia_timer_user.h"
#include "common/timers/threaded_timer.h"

namespace {

struct pool_counter {
    std::atomic<int> calls{0};
    event done{false};
};

void count_call(void* context)
{
    pool_counter* counter = static_cast<pool_counter*>(context);
    if (++counter->calls == 3) counter->done.set();
}

struct tick_user : i_threaded_timer_user {
    std::atomic<int> ticks{0};
    void threaded_timer_proc(threaded_timer*) override { ++ticks; }
};

struct media_user : multimedia_timer_user {
    explicit media_user(multimedia_timer_service* service) : multimedia_timer_user(service) {}
    std::atomic<int> ticks{0};
    void multimedia_timer_proc() override { ++ticks; }
};

}  // namespace

// 0 when every facility ran and stopped; otherwise the number of the one that failed.
extern "C" __attribute__((visibility("default"))) int unload_cycle_run()
{
    int failed = 0;

    thread_pool* pool = new thread_pool;
    pool->init();
    pool_counter counter;
    for (int i = 0; i < 3; ++i) pool->call(&count_call, &counter);
    if (!counter.done.wait(10000)) failed = 1;

    common_timer_service* timers = new common_timer_service(pool);
    if (!timers->init()) failed = 2;
    timers->add_subscriber(&count_call, &counter, 1, true);
    thread::sleep(2);
    timers->destroy();
    delete timers;
    pool->destroy();
    delete pool;

    tick_user ticks;
    threaded_timer* timer = new threaded_timer;
    timer->start(&ticks, 1, false);
    thread::sleep(2);
    timer->stop();
    delete timer;

    multimedia_timer_service* media = new multimedia_timer_service;
    {
        media_user user(media);
        if (!user.timer_start(1)) failed = 3;
        thread::sleep(2);
        user.timer_stop();
    }
    media->clear();
    delete media;

    event_pool* events = new event_pool;
    events->start();
    events->release_event(events->get_event());
    events->stop();
    delete events;

    return failed;
}
