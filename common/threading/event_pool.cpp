#include "common/threading/event_pool.h"

#include "common/threading/event.h"
#include "common/threading/scoped_lock.h"
#include "common/threading/thread.h"

namespace {

constexpr std::size_t REFILL_BELOW = 2;
constexpr std::size_t REFILL_COUNT = 5;
constexpr std::size_t THIN_ABOVE = 10;
constexpr std::uint32_t PASS_WAIT_MS = 1000;

}  // namespace

event_pool::event_pool() : stopping(false), free_events(nullptr), main_thread(nullptr), wake_event(nullptr) {}

event_pool::~event_pool() { stop(); }

void event_pool::start()
{
    if (main_thread != nullptr) return;
    stopping.store(false, std::memory_order_release);
    wake_event = new event(false);
    {
        scoped_lock guard(pool_lock);
        free_events = new std::deque<event*>;
    }
    main_thread = new thread;
    main_thread->start(static_cast<void (*)(void*)>(&event_pool::main_thread_proc), this);
}

void event_pool::stop()
{
    if (main_thread == nullptr) return;
    // Nothing wakes the maintenance thread: it sees the flag after its current wait.
    stopping.store(true, std::memory_order_release);
    main_thread->join();
    delete main_thread;
    main_thread = nullptr;
    delete wake_event;
    wake_event = nullptr;
    scoped_lock guard(pool_lock);
    // The spare events were deleted by the maintenance thread's last act; this also
    // covers a thread that never ran.
    if (free_events != nullptr) {
        for (event* e : *free_events) delete e;
    }
    delete free_events;
    free_events = nullptr;
}

event* event_pool::get_event()
{
    {
        scoped_lock guard(pool_lock);
        if (free_events != nullptr && !free_events->empty()) {
            event* e = free_events->front();
            free_events->pop_front();
            return e;
        }
    }
    return new event(false);
}

void event_pool::release_event(event* e)
{
    if (e == nullptr) return;
    {
        scoped_lock guard(pool_lock);
        if (free_events != nullptr) {
            free_events->push_back(e);
            return;
        }
    }
    // No stock to keep it in: the caller gave it up, so it goes.
    delete e;
}

std::size_t event_pool::get_free_count()
{
    scoped_lock guard(pool_lock);
    return free_events != nullptr ? free_events->size() : 0;
}

void event_pool::clear()
{
    scoped_lock guard(pool_lock);
    for (event* e : *free_events) delete e;
    free_events->clear();
}

void event_pool::main_thread_proc(void* pool) { static_cast<event_pool*>(pool)->main_thread_proc(); }

void event_pool::main_thread_proc()
{
    {
        scoped_lock guard(pool_lock);
        for (std::size_t i = 0; i < REFILL_COUNT; ++i) free_events->push_back(new event(false));
    }
    while (!stopping.load(std::memory_order_acquire)) {
        if (wake_event->wait(PASS_WAIT_MS)) wake_event->reset();
        scoped_lock guard(pool_lock);
        const std::size_t spare = free_events->size();
        if (spare > THIN_ABOVE) {
            // Deleted from the back so the events next in line stay as they are.
            while (free_events->size() > THIN_ABOVE) {
                delete free_events->back();
                free_events->pop_back();
            }
        } else if (spare < REFILL_BELOW) {
            for (std::size_t i = 0; i < REFILL_COUNT; ++i) free_events->push_back(new event(false));
        }
    }
    clear();
}
