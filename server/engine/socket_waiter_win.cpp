#include "server/engine/socket_waiter_impl.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <winsock2.h>
#include <ws2tcpip.h>

#include "common/threading/mutex.h"
#include "common/threading/scoped_lock.h"

// WSAPoll waits on any number of sockets (WaitForMultipleObjects stops at 64 handles), and
// Windows has no pipe it can poll: the wake-up channel is a non-blocking UDP socket on
// loopback that sends a byte to itself. The poll set is kept across waits: adds and removes
// from other threads are queued and applied by the waiting thread before its next poll, so
// the set is never rebuilt and a ready entry's tag sits at the same index as its socket.
struct socket_waiter_impl::os_waiter {
    SOCKET wake = INVALID_SOCKET;
    sockaddr_in wake_address{};

    struct change {
        bool add;
        SOCKET socket;
        void* tag;
    };
    mutex changes_lock;
    std::vector<change> changes;  // guarded by changes_lock
    std::vector<change> applying;

    std::vector<WSAPOLLFD> polled;  // the wake-up socket first, then the added ones
    std::vector<void*> tags;        // tags[i] belongs to polled[i]
    std::unordered_map<SOCKET, std::size_t> index;

    void apply(const change& c);
};

namespace {

int start_winsock()
{
    // A local static runs WSAStartup on the first call only, even with several threads arriving
    // together. A failure is kept too, so later calls return the same code without trying again.
    static const int status = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return status;
}

}  // namespace

void socket_waiter_impl::os_waiter::apply(const change& c)
{
    const auto found = index.find(c.socket);
    if (c.add) {
        if (found != index.end()) {
            tags[found->second] = c.tag;
            return;
        }
        index.emplace(c.socket, polled.size());
        polled.push_back(WSAPOLLFD{c.socket, POLLRDNORM, 0});
        tags.push_back(c.tag);
        return;
    }
    if (found == index.end()) return;
    // The last entry takes the place of the removed one.
    const std::size_t at = found->second;
    index.erase(found);
    if (at + 1 != polled.size()) {
        polled[at] = polled.back();
        tags[at] = tags.back();
        index[polled[at].fd] = at;
    }
    polled.pop_back();
    tags.pop_back();
}

socket_waiter_impl::socket_waiter_impl() : os(new os_waiter) {}

socket_waiter_impl::~socket_waiter_impl()
{
    if (os->wake != INVALID_SOCKET) closesocket(os->wake);
    delete os;
}

bool socket_waiter_impl::create(const char*& call, int& error)
{
    const int started = start_winsock();
    if (started != 0) {
        call = "WSAStartup";
        error = started;
        return false;
    }
    const SOCKET wake = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (wake == INVALID_SOCKET) {
        call = "socket";
        error = WSAGetLastError();
        return false;
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(wake), HANDLE_FLAG_INHERIT, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    u_long non_blocking = 1;
    if (::bind(wake, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        getsockname(wake, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ioctlsocket(wake, FIONBIO, &non_blocking) != 0) {
        call = "socket";
        error = WSAGetLastError();
        closesocket(wake);
        return false;
    }
    os->wake = wake;
    os->wake_address = address;
    os->polled.push_back(WSAPOLLFD{wake, POLLRDNORM, 0});
    os->tags.push_back(nullptr);
    return true;
}

bool socket_waiter_impl::is_usable() const { return os->wake != INVALID_SOCKET; }

bool socket_waiter_impl::add(std::intptr_t handle, void* tag, const char*&, int&)
{
    {
        scoped_lock guard(os->changes_lock);
        os->changes.push_back({true, static_cast<SOCKET>(handle), tag});
    }
    signal();  // so the waiting thread polls the new socket too
    return true;
}

void socket_waiter_impl::remove(std::intptr_t handle)
{
    {
        scoped_lock guard(os->changes_lock);
        os->changes.push_back({false, static_cast<SOCKET>(handle), nullptr});
    }
    // Out of the poll before its owner closes it.
    signal();
}

void socket_waiter_impl::signal()
{
    if (os->wake == INVALID_SOCKET) return;
    const char byte = 1;
    // A full buffer already holds a wake-up; dropping this one loses nothing.
    ::sendto(os->wake, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&os->wake_address), sizeof(os->wake_address));
}

bool socket_waiter_impl::wait(std::vector<void*>& ready, bool block, const char*& call, int& error)
{
    {
        scoped_lock guard(os->changes_lock);
        std::swap(os->applying, os->changes);
    }
    for (const os_waiter::change& c : os->applying) os->apply(c);
    os->applying.clear();

    const int count = WSAPoll(os->polled.data(), static_cast<ULONG>(os->polled.size()), block ? -1 : 0);
    if (count == SOCKET_ERROR) {
        call = "WSAPoll";
        error = WSAGetLastError();
        return false;
    }
    if ((os->polled[0].revents & POLLRDNORM) != 0) {
        char bytes[64];
        while (::recv(os->wake, bytes, sizeof(bytes), 0) > 0) {
        }
    }
    for (std::size_t i = 1; i < os->polled.size(); ++i) {
        if ((os->polled[i].revents & (POLLRDNORM | POLLERR | POLLHUP)) != 0) ready.push_back(os->tags[i]);
    }
    return true;
}
