/*
 * Runs a periodic callback on an owned thread that sleeps on a stop event between ticks. start
 * stores the period and user and launches the thread; thread_run waits, classifies the outcome
 * through timer_grid, calls the user when due and moves the deadline along the grid. stop signals
 * the event and joins before anything the loop reads is freed or cleared.
 */
#include "common/timers/threaded_timer.h"

#include "common/threading/event.h"
#include "common/threading/thread.h"
#include "common/timers/i_threaded_timer_user.h"
#include "common/timers/tick_counter.h"
#include "common/timers/timer_grid.h"

threaded_timer::threaded_timer() : timer_thread(nullptr), stop_event(nullptr), interval_ms(0), user(nullptr) {}

threaded_timer::~threaded_timer() { stop(); }

void threaded_timer::start(i_threaded_timer_user* timer_user, std::int32_t period_ms, bool high_priority)
{
    stop();
    // Checked after stop, so a period of 0 or less still ends a timer that was running.
    if (period_ms <= 0) return;

    // The loop reads these fields without a lock, so they are set before the thread starts.
    interval_ms = period_ms;
    user = timer_user;
    stop_event = new event(false);
    timer_thread = new thread();
    timer_thread->start(this);
    if (high_priority) timer_thread->set_thread_priority(priority_time_critical);
}

void threaded_timer::stop()
{
    if (timer_thread != nullptr) {
        stop_event->set();
        timer_thread->join();
        delete timer_thread;
        delete stop_event;
        timer_thread = nullptr;
        stop_event = nullptr;
    }
    user = nullptr;
    interval_ms = 0;
}

void threaded_timer::thread_run()
{
    std::uint64_t deadline = tick_counter::get_current() + static_cast<std::uint64_t>(interval_ms);
    std::uint32_t wait = static_cast<std::uint32_t>(interval_ms);
    for (;;) {
        const event::e_wait_outcome outcome = stop_event->wait_for(wait);
        std::uint64_t now = tick_counter::get_current();
        switch (timer_grid::classify(outcome == event::wait_signalled, outcome == event::wait_failed, now, deadline)) {
        case timer_grid::outcome_stopped:
            return;
        case timer_grid::outcome_failed:
            // The event has already reported the failure. A wait that cannot wait cannot
            // see stop either: ticking on would spin and make stop wait for ever.
            return;
        case timer_grid::outcome_early:
            // Never tick ahead of the grid: wait for the rest of the period.
            wait = timer_grid::wait_ms(deadline, now, interval_ms);
            // With a deadline of 110, waking at 105 waits 5 ms more, while 109 already counts as
            // due.
            continue;
        case timer_grid::outcome_due:
            break;
        }
        if (user != nullptr) user->threaded_timer_proc(this);
        now = tick_counter::get_current();
        // With a period of 10 and a deadline of 100, a callback returning at 125 moves the
        // deadline to 130 and the wait to 5 ms.
        deadline = timer_grid::next_deadline(deadline, now, interval_ms);
        wait = timer_grid::wait_ms(deadline, now, interval_ms);
    }
}
