/*
 * Passes each call to the platform's waiter and turns a failure, handed back as a call name and
 * error number, into a log line.
 */
#include "server/engine/socket_waiter.h"

#include "common/log/log_guard.h"
#include "server/engine/socket_waiter_impl.h"

socket_waiter::socket_waiter() : impl(new socket_waiter_impl)
{
    const char* call = "";
    int code = 0;
    // A failure here leaves the object alive but unusable, so add refuses every socket.
    if (!impl->create(call, code)) {
        if (i_log* log = general_log()) log->error("socket_waiter.socket_waiter -- %s() failed. error = %d.", call, code);
    }
}

socket_waiter::~socket_waiter() { delete impl; }

bool socket_waiter::is_usable() const { return impl->is_usable(); }

bool socket_waiter::add(std::intptr_t handle, void* tag)
{
    const char* call = "";
    int code = 0;
    // Null marks the wake-up channel in the epoll set; a socket tagged so would never be reported.
    if (tag == nullptr || !impl->is_usable()) return false;
    if (!impl->add(handle, tag, call, code)) {
        if (i_log* log = general_log()) log->error("socket_waiter.add -- %s() failed. error = %d.", call, code);
        return false;
    }
    return true;
}

void socket_waiter::remove(std::intptr_t handle) { impl->remove(handle); }

void socket_waiter::wake() { impl->signal(); }

bool socket_waiter::wait(std::vector<void*>& ready, bool block)
{
    // The platform's wait only appends; a tag left from the last wait may point to a receiver
    // entry freed since.
    ready.clear();
    const char* call = "";
    int code = 0;
    if (!impl->wait(ready, block, call, code)) {
        if (i_log* log = general_log()) log->error("socket_waiter.wait -- %s() failed. error = %d.", call, code);
        ready.clear();
        return false;
    }
    return true;
}
