/*
 * Builds the wake-up channel from a pipe and the wait from poll. signal writes a byte to the pipe,
 * which wait polls together with the sockets, so another thread can end a wait that has no
 * timeout.
 */
#include "server/engine/socket_waiter_impl.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// A non-blocking pipe carries the wake-ups; poll waits on it beside the sockets.
struct socket_waiter_impl::os_waiter {
    int wake_read = -1;
    int wake_write = -1;
    // Kept between calls to reuse its storage. Only wait touches it, so signal may run beside a
    // wait, but two waits may not overlap.
    std::vector<pollfd> waiting;
};

socket_waiter_impl::socket_waiter_impl() : os(new os_waiter) {}

socket_waiter_impl::~socket_waiter_impl()
{
    if (os->wake_read >= 0) ::close(os->wake_read);
    if (os->wake_write >= 0) ::close(os->wake_write);
    delete os;
}

bool socket_waiter_impl::create_channel(int& error)
{
    int fds[2];
    // Non-blocking, so that emptying the pipe ends when it is empty and signal cannot hang on a
    // full one.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    os->wake_read = fds[0];
    os->wake_write = fds[1];
    return true;
}

bool socket_waiter_impl::has_channel() const { return os->wake_read >= 0; }

void socket_waiter_impl::signal()
{
    if (os->wake_write < 0) return;
    const char byte = 1;
    // A full pipe already holds a wake-up; dropping this one loses nothing.
    while (::write(os->wake_write, &byte, 1) < 0 && errno == EINTR) {
    }
}

bool socket_waiter_impl::wait(const std::vector<std::intptr_t>& handles, std::vector<char>& ready, int& error)
{
    std::vector<pollfd>& waiting = os->waiting;
    waiting.clear();
    waiting.push_back(pollfd{os->wake_read, POLLIN, 0});
    for (std::intptr_t handle : handles) waiting.push_back(pollfd{static_cast<int>(handle), POLLIN, 0});
    int count = 0;
    do {
        count = ::poll(waiting.data(), waiting.size(), -1);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        error = errno;
        return false;
    }
    // Unless emptied, the pipe would end every later wait at once. A wait ended by the pipe alone
    // returns true with no handle marked.
    if ((waiting[0].revents & POLLIN) != 0) {
        char bytes[64];
        while (::read(os->wake_read, bytes, sizeof(bytes)) > 0) {
        }
    }
    // Slot 0 is the pipe, hence the shift by one; ready must already hold an entry for each
    // handle.
    for (std::size_t i = 0; i < handles.size(); ++i)
        ready[i] = (waiting[i + 1].revents & (POLLIN | POLLERR | POLLHUP)) != 0 ? 1 : 0;
    return true;
}

const char* socket_waiter_impl::channel_call() { return "pipe2"; }

const char* socket_waiter_impl::wait_call() { return "poll"; }
