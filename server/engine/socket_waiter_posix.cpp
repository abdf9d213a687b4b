#include "server/engine/socket_waiter_impl.h"

#include <cerrno>
#include <cstdint>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Ready sockets taken from the system per wait; more wait for the next.
constexpr int EVENTS_PER_WAIT = 256;

}  // namespace

// The sockets live in an epoll set, each with its tag as the event's data, edge-triggered: a
// socket comes back once per arrival rather than on every wait while it holds datagrams, which
// spares the system a second look at each ready socket. An eventfd in the same set, tagged
// null, carries the wake-ups.
struct socket_waiter_impl::os_waiter {
    int set = -1;
    int wake = -1;
    epoll_event events[EVENTS_PER_WAIT];
};

socket_waiter_impl::socket_waiter_impl() : os(new os_waiter) {}

socket_waiter_impl::~socket_waiter_impl()
{
    if (os->wake >= 0) ::close(os->wake);
    if (os->set >= 0) ::close(os->set);
    delete os;
}

bool socket_waiter_impl::create(const char*& call, int& error)
{
    const int set = ::epoll_create1(EPOLL_CLOEXEC);
    if (set < 0) {
        call = "epoll_create1";
        error = errno;
        return false;
    }
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        call = "eventfd";
        error = errno;
        ::close(set);
        return false;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;
    if (::epoll_ctl(set, EPOLL_CTL_ADD, wake, &event) != 0) {
        call = "epoll_ctl";
        error = errno;
        ::close(wake);
        ::close(set);
        return false;
    }
    os->set = set;
    os->wake = wake;
    return true;
}

bool socket_waiter_impl::is_usable() const { return os->set >= 0; }

bool socket_waiter_impl::add(std::intptr_t handle, void* tag, const char*& call, int& error)
{
    epoll_event event{};
    event.events = EPOLLIN | EPOLLET;
    event.data.ptr = tag;
    if (::epoll_ctl(os->set, EPOLL_CTL_ADD, static_cast<int>(handle), &event) != 0) {
        call = "epoll_ctl";
        error = errno;
        return false;
    }
    return true;
}

void socket_waiter_impl::remove(std::intptr_t handle)
{
    epoll_event unused{};  // kernels before 2.6.9 wanted one
    ::epoll_ctl(os->set, EPOLL_CTL_DEL, static_cast<int>(handle), &unused);
}

void socket_waiter_impl::signal()
{
    if (os->wake < 0) return;
    const std::uint64_t one = 1;
    // A full counter already holds a wake-up; dropping this one loses nothing.
    while (::write(os->wake, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

bool socket_waiter_impl::wait(std::vector<void*>& ready, bool block, const char*& call, int& error)
{
    const int count = ::epoll_wait(os->set, os->events, EVENTS_PER_WAIT, block ? -1 : 0);
    if (count < 0) {
        // A signal ended the wait early: nothing is ready, the caller waits again.
        if (errno == EINTR) return true;
        call = "epoll_wait";
        error = errno;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        void* tag = os->events[i].data.ptr;
        if (tag != nullptr) {
            ready.push_back(tag);
            continue;
        }
        std::uint64_t wakes = 0;
        while (::read(os->wake, &wakes, sizeof(wakes)) < 0 && errno == EINTR) {
        }
    }
    return true;
}
