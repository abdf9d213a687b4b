#include "server/engine/socket_waiter.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "common/log/log_guard.h"

// A non-blocking pipe carries the wake-ups; poll waits on it beside the sockets.
class socket_waiter_impl {
public:
    int wake_read = -1;
    int wake_write = -1;
    std::vector<pollfd> waiting;

    void drain() const
    {
        char bytes[64];
        while (::read(wake_read, bytes, sizeof(bytes)) > 0) {
        }
    }
};

socket_waiter::socket_waiter() : impl(new socket_waiter_impl)
{
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        impl->wake_read = fds[0];
        impl->wake_write = fds[1];
    } else {
        const int code = errno;
        if (i_log* log = general_log()) log->error("socket_waiter.socket_waiter -- pipe2() failed. error = %d.", code);
    }
}

socket_waiter::~socket_waiter()
{
    if (impl->wake_read >= 0) ::close(impl->wake_read);
    if (impl->wake_write >= 0) ::close(impl->wake_write);
    delete impl;
}

bool socket_waiter::is_usable() const { return impl->wake_read >= 0; }

void socket_waiter::wake()
{
    if (impl->wake_write < 0) return;
    const char byte = 1;
    // A full pipe already holds a wake-up; dropping this one loses nothing.
    while (::write(impl->wake_write, &byte, 1) < 0 && errno == EINTR) {
    }
}

bool socket_waiter::wait(const std::vector<std::intptr_t>& handles, std::vector<char>& ready)
{
    ready.assign(handles.size(), 0);
    std::vector<pollfd>& waiting = impl->waiting;
    waiting.clear();
    waiting.push_back(pollfd{impl->wake_read, POLLIN, 0});
    for (std::intptr_t handle : handles) waiting.push_back(pollfd{static_cast<int>(handle), POLLIN, 0});
    int count = 0;
    do {
        count = ::poll(waiting.data(), waiting.size(), -1);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        const int code = errno;
        if (i_log* log = general_log()) log->error("socket_waiter.wait -- poll() failed. error = %d.", code);
        return false;
    }
    if ((waiting[0].revents & POLLIN) != 0) impl->drain();
    for (std::size_t i = 0; i < handles.size(); ++i) {
        ready[i] = (waiting[i + 1].revents & (POLLIN | POLLERR | POLLHUP)) != 0 ? 1 : 0;
    }
    return true;
}
