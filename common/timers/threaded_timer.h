#pragma once

#include <cstdint>

#include "common/common_api.h"
#include "common/threading/i_runnable.h"

class event;
class i_threaded_timer_user;
class thread;

// Calls one user back every period on a thread of its own. Tick n is due at the start
// plus n periods whatever the callbacks cost; grid points a long callback ran past are
// skipped. `start`, `stop` and the destructor wait for the thread, so they must not be
// called from the user's own callback, and one controlling thread at a time uses them.
// A wait the system reports as failed (its event could not be made) ends the thread: no
// ticks. One that ends early, even at once, waits again for the rest of the period.
class VARNEL_COMMON_API threaded_timer : public i_runnable {
public:
    threaded_timer();
    ~threaded_timer() override;

    threaded_timer(const threaded_timer&) = delete;
    threaded_timer& operator=(const threaded_timer&) = delete;

    // Ends a running thread first. A null user ticks without calling anyone. A period of
    // 0 or less leaves the timer stopped: there is no grid to keep, and ticking without
    // pause would only burn a processor.
    void start(i_threaded_timer_user* timer_user, std::int32_t period_ms, bool high_priority);
    // Ends the wait at once; no callback follows once it returns.
    void stop();

private:
    void thread_run() override;

    thread* timer_thread;
    event* stop_event;
    std::int32_t interval_ms;
    i_threaded_timer_user* user;
};
