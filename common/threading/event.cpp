/*
 * Forwards each operation to the platform event it owns and turns failures into log lines. Both
 * other waits go through wait_for, the one place where a failed wait is logged. When general_log()
 * gives null, a failure passes silently.
 */
#include "common/threading/event.h"

#include "common/log/log_guard.h"
#include "common/threading/event_impl.h"

event::event(bool auto_reset) : impl(new event_impl)
{
    unsigned error = 0;
    if (!impl->create(auto_reset, error)) {
        if (i_log* log = general_log()) log->error("event.event -- CreateEvent() failed. error = %u.", error);
    }
}

// After a failed creation close fails as well, so such an event logs a second error here; impl
// exists either way and is deleted.
event::~event()
{
    unsigned error = 0;
    if (!impl->close(error)) {
        if (i_log* log = general_log()) log->error("event.~event -- CloseHandle() failed. error = %u.", error);
    }
    delete impl;
}

void event::set()
{
    unsigned error = 0;
    if (!impl->set(error)) {
        if (i_log* log = general_log()) log->error("event.set -- SetEvent() failed. error = %u.", error);
    }
}

void event::reset()
{
    unsigned error = 0;
    if (!impl->reset(error)) {
        if (i_log* log = general_log()) log->error("event.reset -- ResetEvent() failed. error = %u.", error);
    }
}

// The outcome is dropped, so returning does not prove a signal: a failed wait returns too.
void event::wait() { wait(INFINITE_WAIT); }

bool event::wait(std::uint32_t milliseconds) { return wait_for(milliseconds) == wait_signalled; }

event::e_wait_outcome event::wait_for(std::uint32_t milliseconds)
{
    unsigned returned = 0;
    unsigned error = 0;
    switch (impl->wait(milliseconds, returned, error)) {
    case event_impl::wait_signalled:
        return wait_signalled;
    case event_impl::wait_timed_out:
        return wait_timed_out;
    case event_impl::wait_failed:
        break;
    }
    // Only a failure gets here; a time-out is an ordinary outcome and is not logged.
    if (i_log* log = general_log())
        log->error("event.wait -- WaitForSingleObject() failed. returned value = %u. error = %u.", returned, error);
    return wait_failed;
}
