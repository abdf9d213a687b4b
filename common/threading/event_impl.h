#pragma once

#include <cstdint>

// The operating-system event behind event, defined in event_<platform>.cpp. Every call
// reports its failure as false plus the platform's error number; a call on an event
// whose creation failed fails the way the platform fails it on an invalid handle.
// Internal to the common library.
class event_impl {
public:
    enum e_wait_result { wait_signalled, wait_timed_out, wait_failed };

    event_impl();
    virtual ~event_impl();  // closes what close left open

    event_impl(const event_impl&) = delete;
    event_impl& operator=(const event_impl&) = delete;

    bool create(bool auto_reset, unsigned& error);
    bool close(unsigned& error);
    bool set(unsigned& error);
    bool reset(unsigned& error);
    // 0 polls; 0xFFFFFFFF waits without limit. A failed wait gives the wait's own
    // return value beside the error number.
    e_wait_result wait(std::uint32_t milliseconds, unsigned& returned, unsigned& error);

private:
    struct os_event;  // a flag under a mutex with a condition variable, or an event handle
    os_event* os;
};
