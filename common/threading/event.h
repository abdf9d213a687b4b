#pragma once

#include <cstdint>

#include "common/common_api.h"

class event_impl;

// An operating-system event: manual reset (stays set until reset, releases every waiter)
// or automatic reset (one set releases one waiter). Failures are logged, never thrown.
class VARNEL_COMMON_API event {
public:
    // Value of the timed wait that waits without limit.
    static constexpr std::uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

    explicit event(bool auto_reset);
    virtual ~event();

    event(const event&) = delete;
    event& operator=(const event&) = delete;

    void set();
    void reset();
    void wait();
    // True when signalled, false on time-out or failure; 0 polls.
    bool wait(std::uint32_t milliseconds);

private:
    // The threaded timer must not take a failed wait for one that ended early.
    friend class threaded_timer;

    enum e_wait_outcome { wait_signalled, wait_timed_out, wait_failed };
    // The timed wait with its outcomes told apart; a failure is reported as by wait.
    e_wait_outcome wait_for(std::uint32_t milliseconds);

    event_impl* impl;
};
