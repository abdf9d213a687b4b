#include "common/timers/common_timer_service.h"

#include "common/threading/event.h"
#include "common/threading/scoped_lock.h"
#include "common/threading/thread_pool.h"
#include "common/timers/tick_counter.h"

namespace {

// How often destroy looks whether the pool has dropped a loop that never started.
constexpr std::uint32_t STOP_POLL_MS = 100;

}  // namespace

common_timer_service::common_timer_service(thread_pool* pool)
    : wake_event(nullptr), stopped_event(nullptr), pool(pool), stopping(false), loop_started(false)
{
}

common_timer_service::~common_timer_service() { destroy(); }

bool common_timer_service::init()
{
    // A pool that is not running would drop the loop, and destroy would then wait for
    // a loop that never comes.
    if (pool == nullptr || !pool->is_initialised()) return false;
    if (stopped_event != nullptr) return true;  // the loop is already handed over
    stopping.store(false, std::memory_order_release);
    loop_started.store(false, std::memory_order_release);
    wake_event = new event(false);
    stopped_event = new event(false);
    pool->call(static_cast<void (*)(void*)>(&common_timer_service::main_thread_proc), this);
    return true;
}

void common_timer_service::add_subscriber(void (*callback)(void*), void* context, std::uint64_t interval_ms)
{
    add_subscriber(callback, context, interval_ms, false);
}

void common_timer_service::add_subscriber(void (*callback)(void*), void* context, std::uint64_t interval_ms,
                                          bool periodic)
{
    const timer_subscriber record{callback, context, 0, interval_ms, tick_counter::get_current(), periodic};
    scoped_lock guard(subscribers_lock);
    const bool was_empty = subscribers.empty();
    for (auto it = subscribers.begin(); it != subscribers.end(); ++it) {
        if (it->interval_ms > interval_ms) {
            const bool at_front = it == subscribers.begin();
            subscribers.insert(it, record);
            // Only a new front changes the loop's wait; elsewhere it waits for the next pass.
            if (at_front && wake_event != nullptr) wake_event->set();
            return;
        }
    }
    subscribers.push_back(record);
    if (was_empty && wake_event != nullptr) wake_event->set();
}

void common_timer_service::cancel_periodicity(void (*callback)(void*), void* context)
{
    cancel_periodicity(callback, context, 0);
}

void common_timer_service::cancel_periodicity(void (*callback)(void*), void* context, std::uint64_t interval_ms)
{
    scoped_lock guard(subscribers_lock);
    for (timer_subscriber& record : subscribers) {
        if (record.callback != callback || record.context != context) continue;
        if (interval_ms == 0) {
            record.periodic = false;
        } else if (record.interval_ms == interval_ms) {
            record.periodic = false;
            return;
        }
    }
}

void common_timer_service::destroy()
{
    stopping.store(true, std::memory_order_release);
    if (stopped_event != nullptr) {
        wake_event->set();
        // A loop that has not started and whose pool is gone was discarded with the
        // pool's queue; nothing would ever set stopped_event.
        while (!stopped_event->wait(STOP_POLL_MS)) {
            if (!pool->is_initialised() && !loop_started.load(std::memory_order_acquire)) break;
        }
        stopped_event->reset();
        delete stopped_event;
        stopped_event = nullptr;
    }
    if (wake_event != nullptr) {
        delete wake_event;
        wake_event = nullptr;
    }
}

std::size_t common_timer_service::get_subscriber_count()
{
    scoped_lock guard(subscribers_lock);
    return subscribers.size();
}

bool common_timer_service::forward_or_stop(std::uint64_t wait_ms)
{
    if (stopping.load(std::memory_order_acquire)) return true;
    if (wait_ms == 0) {
        wake_event->wait();
        wake_event->reset();
    } else {
        // The all-ones value would mean no limit; longer waits are cut just below it.
        const std::uint32_t limit = wait_ms >= event::INFINITE_WAIT ? event::INFINITE_WAIT - 1
                                                                    : static_cast<std::uint32_t>(wait_ms);
        if (wake_event->wait(limit)) wake_event->reset();
    }
    return stopping.load(std::memory_order_acquire);
}

void common_timer_service::main_thread_proc(void* service)
{
    static_cast<common_timer_service*>(service)->main_thread_proc();
}

void common_timer_service::main_thread_proc()
{
    loop_started.store(true, std::memory_order_release);
    std::uint64_t wait_ms = 0;
    while (!forward_or_stop(wait_ms)) {
        {
            scoped_lock guard(subscribers_lock);
            std::size_t i = 0;
            while (i < subscribers.size()) {
                timer_subscriber record = subscribers[i];
                const std::uint64_t now = tick_counter::get_current();
                if (now > record.last_tick_ms) record.elapsed_ms += now - record.last_tick_ms;
                record.last_tick_ms = tick_counter::get_current();
                if (record.elapsed_ms >= record.interval_ms) {
                    // Lock order: this service's lock, then the pool's.
                    pool->call(record.callback, record.context);
                    if (!record.periodic) {
                        subscribers.erase(subscribers.begin() + static_cast<std::ptrdiff_t>(i));
                        continue;
                    }
                    // The next period starts now; lateness is not made up.
                    record.elapsed_ms = 0;
                }
                subscribers[i] = record;
                ++i;
            }
            if (subscribers.empty()) {
                wait_ms = 0;  // until woken
            } else {
                const timer_subscriber& front = subscribers.front();
                wait_ms = front.interval_ms - front.elapsed_ms;
                // Only a periodic interval of 0 gets here with nothing left to wait;
                // 0 would mean no limit and stall every record behind it.
                if (wait_ms == 0) wait_ms = 1;
            }
        }
        if (stopping.load(std::memory_order_acquire)) break;
    }
    // Last act: destroy may delete this service as soon as it sees the event.
    stopped_event->set();
}
