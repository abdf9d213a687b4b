/*
 * Wraps the platform's wait and wake-up channel and logs their failures. The implementation hands
 * back an error number, and this layer turns it into a log line and a plain false.
 */
#include "server/engine/socket_waiter.h"

#include "common/log/log_guard.h"
#include "server/engine/socket_waiter_impl.h"

socket_waiter::socket_waiter() : impl(new socket_waiter_impl)
{
    int code = 0;
    if (!impl->create_channel(code)) {
        if (i_log* log = general_log())
            log->error("socket_waiter.socket_waiter -- %s() failed. error = %d.", socket_waiter_impl::channel_call(),
                       code);
    }
}

socket_waiter::~socket_waiter() { delete impl; }

bool socket_waiter::is_usable() const { return impl->has_channel(); }

void socket_waiter::wake() { impl->signal(); }

bool socket_waiter::wait(const std::vector<std::intptr_t>& handles, std::vector<char>& ready)
{
    // Sized here because the implementation writes ready by index and does not resize it.
    ready.assign(handles.size(), 0);
    int code = 0;
    if (!impl->wait(handles, ready, code)) {
        if (i_log* log = general_log())
            log->error("socket_waiter.wait -- %s() failed. error = %d.", socket_waiter_impl::wait_call(), code);
        // Drops marks an implementation may have set before it failed.
        ready.assign(handles.size(), 0);
        return false;
    }
    return true;
}
