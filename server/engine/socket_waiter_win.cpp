/*
 * Waits for sockets with WSAPoll, with a loopback datagram as the means to end a wait early.
 * create_channel starts Winsock and builds the wake-up socket; signal sends one byte to it, and
 * wait polls it in slot 0 ahead of the caller's handles. A wait reports which handles are ready
 * and empties the wake-up socket before it returns. The socket and its address live in os_waiter,
 * which the destructor closes and frees.
 */
#include "server/engine/socket_waiter_impl.h"

#include <cstring>
#include <winsock2.h>
#include <ws2tcpip.h>

// WSAPoll waits on any number of sockets (WaitForMultipleObjects stops at 64 handles), and
// Windows has no pipe it can poll: the wake-up channel is a non-blocking UDP socket on
// loopback that sends a byte to itself.
struct socket_waiter_impl::os_waiter {
    SOCKET wake = INVALID_SOCKET;
    sockaddr_in wake_address{};
    // A member so that its storage is reused from one wait to the next; two waits at once on one
    // object would overwrite each other's entries.
    std::vector<WSAPOLLFD> waiting;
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

socket_waiter_impl::socket_waiter_impl() : os(new os_waiter) {}

socket_waiter_impl::~socket_waiter_impl()
{
    if (os->wake != INVALID_SOCKET) closesocket(os->wake);
    delete os;
}

bool socket_waiter_impl::create_channel(int& error)
{
    const int started = start_winsock();
    if (started != 0) {
        // WSAStartup returns its error code directly; WSAGetLastError is not the source here.
        error = started;
        return false;
    }
    const SOCKET wake = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (wake == INVALID_SOCKET) {
        error = WSAGetLastError();
        return false;
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(wake), HANDLE_FLAG_INHERIT, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    // The port in address is still 0, so bind lets the system pick one; getsockname then writes
    // the real port back, and signal needs it as its destination. Non-blocking mode is what lets
    // the drain loop in wait end.
    u_long non_blocking = 1;
    if (::bind(wake, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        getsockname(wake, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ioctlsocket(wake, FIONBIO, &non_blocking) != 0) {
        // Read before closesocket, which could replace the error.
        error = WSAGetLastError();
        closesocket(wake);
        return false;
    }
    os->wake = wake;
    os->wake_address = address;
    return true;
}

bool socket_waiter_impl::has_channel() const { return os->wake != INVALID_SOCKET; }

void socket_waiter_impl::signal()
{
    if (os->wake == INVALID_SOCKET) return;
    const char byte = 1;
    // A full buffer already holds a wake-up; dropping this one loses nothing.
    ::sendto(os->wake, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&os->wake_address), sizeof(os->wake_address));
}

bool socket_waiter_impl::wait(const std::vector<std::intptr_t>& handles, std::vector<char>& ready, int& error)
{
    std::vector<WSAPOLLFD>& waiting = os->waiting;
    waiting.clear();
    waiting.push_back(WSAPOLLFD{os->wake, POLLRDNORM, 0});
    for (std::intptr_t handle : handles) waiting.push_back(WSAPOLLFD{static_cast<SOCKET>(handle), POLLRDNORM, 0});
    // A timeout of -1 means no limit: without socket activity, only signal ends the wait.
    const int count = WSAPoll(waiting.data(), static_cast<ULONG>(waiting.size()), -1);
    if (count == SOCKET_ERROR) {
        error = WSAGetLastError();
        return false;
    }
    if ((waiting[0].revents & POLLRDNORM) != 0) {
        char bytes[64];
        // Takes every queued byte, so three signals cause one early return instead of three; recv
        // fails once the queue is empty.
        while (::recv(os->wake, bytes, sizeof(bytes), 0) > 0) {
        }
    }
    // ready must already hold at least handles.size() entries. Slot 0 is the wake-up socket, so
    // handles[0] is judged by waiting[1]. Errors and hang-ups count as ready too.
    for (std::size_t i = 0; i < handles.size(); ++i)
        ready[i] = (waiting[i + 1].revents & (POLLRDNORM | POLLERR | POLLHUP)) != 0 ? 1 : 0;
    return true;
}

const char* socket_waiter_impl::channel_call() { return "socket"; }

const char* socket_waiter_impl::wait_call() { return "WSAPoll"; }
