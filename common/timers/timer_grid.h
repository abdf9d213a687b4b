#pragma once

#include <cstdint>

// The schedule arithmetic of threaded_timer, kept apart so it can be checked without
// threads. Tick n is due at the start tick plus n periods; all times are tick_counter
// milliseconds. Internal: header only, not exported.
class timer_grid {
public:
    enum e_wait_outcome {
        outcome_stopped,  // the stop event was set
        outcome_due,      // timed out at the deadline: tick
        outcome_early,    // timed out or woke before the deadline: wait again, no tick
        outcome_failed,   // the system reported the wait as failed: the event is unusable
    };

    // Only the system's word ends the timer: timed waits may end up to a clock tick
    // early (15.6 ms on Windows by default), even at once without time passing. The tick
    // counter is rounded to whole milliseconds, so a wait that ran its full length may
    // read one millisecond short of the deadline.
    static e_wait_outcome classify(bool signalled, bool failed, std::uint64_t now, std::uint64_t deadline)
    {
        if (signalled) return outcome_stopped;
        if (failed) return outcome_failed;
        return now + 1 >= deadline ? outcome_due : outcome_early;
    }

    // After a tick that returned at `now`: the first grid point after now. Grid points
    // a long callback ran past are skipped, not delivered in a burst.
    static std::uint64_t next_deadline(std::uint64_t deadline, std::uint64_t now, std::int32_t interval_ms)
    {
        // 64-bit difference: a 32-bit one wraps after a callback of 24 days.
        const std::int64_t late = static_cast<std::int64_t>(now - deadline);
        std::int64_t periods = late / interval_ms + 1;
        if (periods < 1) periods = 1;
        return deadline + static_cast<std::uint64_t>(periods) * static_cast<std::uint64_t>(interval_ms);
    }

    // Milliseconds from now to the deadline; a whole period when nothing is left.
    static std::uint32_t wait_ms(std::uint64_t deadline, std::uint64_t now, std::int32_t interval_ms)
    {
        if (deadline <= now) return static_cast<std::uint32_t>(interval_ms);
        return static_cast<std::uint32_t>(deadline - now);
    }
};
