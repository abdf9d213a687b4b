#include "server/net/net_socket_impl.h"

#include <cstring>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include "server/net/native_address.h"

namespace {

// Winsock starts once, on the first socket, and stays up for the life of the process.
int start_winsock()
{
    // The static is initialised once even when several threads open sockets together, and its
    // status is kept, so a failed start is reported to later opens too.
    static const int status = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return status;
}

// The structures of this system's headers, for the conversion both systems share.
using conversion = native_address<sockaddr_storage, sockaddr_in, sockaddr_in6, AF_INET, AF_INET6>;

SOCKET native(std::intptr_t fd) { return static_cast<SOCKET>(fd); }

}  // namespace

net_socket_impl::net_socket_impl() : fd(-1) {}

net_socket_impl::~net_socket_impl() { close(); }

bool net_socket_impl::open(const socket_address& address, socket_address& bound, e_open_step& failed, int& error)
{
    const int started = start_winsock();
    if (started != 0) {
        error = started;
        failed = step_socket;
        return false;
    }
    sockaddr_storage storage;
    const auto size = static_cast<int>(conversion::to_native(address, storage));
    const SOCKET created = ::socket(storage.ss_family, SOCK_DGRAM, IPPROTO_UDP);
    if (created == INVALID_SOCKET) {
        error = WSAGetLastError();
        failed = step_socket;
        return false;
    }
    // Not handed to child processes, as with close-on-exec elsewhere.
    SetHandleInformation(reinterpret_cast<HANDLE>(created), HANDLE_FLAG_INHERIT, 0);
    if (storage.ss_family == AF_INET6) {
        const DWORD v6_only = dual_stack ? 0 : 1;
        setsockopt(created, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&v6_only), sizeof(v6_only));
    }
    // An ICMP port-unreachable for an earlier send would otherwise fail the next receive.
    BOOL report_reset = FALSE;
    DWORD returned = 0;
    WSAIoctl(created, SIO_UDP_CONNRESET, &report_reset, sizeof(report_reset), nullptr, 0, &returned, nullptr,
             nullptr);
    const int receive_buffer = static_cast<int>(net_socket::RECEIVE_BUFFER_BYTES);
    setsockopt(created, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receive_buffer),
               sizeof(receive_buffer));
    // Winsock has no per-call MSG_DONTWAIT: the socket itself does not block, so a batch read
    // stops when nothing more waits; sends wait for room below.
    u_long non_blocking = 1;
    if (ioctlsocket(created, FIONBIO, &non_blocking) != 0) {
        error = WSAGetLastError();
        failed = step_socket;
        closesocket(created);
        return false;
    }
    if (::bind(created, reinterpret_cast<const sockaddr*>(&storage), size) != 0) {
        error = WSAGetLastError();
        failed = step_bind;
        closesocket(created);
        return false;
    }
    sockaddr_storage chosen;
    int chosen_size = sizeof(chosen);
    std::memset(&chosen, 0, sizeof(chosen));
    if (getsockname(created, reinterpret_cast<sockaddr*>(&chosen), &chosen_size) != 0) {
        error = WSAGetLastError();
        failed = step_local_name;
        closesocket(created);
        return false;
    }
    fd = static_cast<std::intptr_t>(created);
    bound = conversion::from_native(chosen);
    return true;
}

net_socket::e_bind_failure net_socket_impl::bind_failure_of(int error)
{
    switch (error) {
    case WSAEADDRINUSE: return net_socket::e_bind_failure::address_in_use;
    case WSAEADDRNOTAVAIL: return net_socket::e_bind_failure::address_not_available;
    case WSAEACCES: return net_socket::e_bind_failure::access_denied;
    default: return net_socket::e_bind_failure::other;
    }
}

void net_socket_impl::close()
{
    if (fd == -1) return;
    closesocket(native(fd));
    fd = -1;
}

// Compared with -1 rather than tested for >= 0, because SOCKET is unsigned and a large handle
// would turn negative here.
bool net_socket_impl::is_open() const { return fd != -1; }

std::intptr_t net_socket_impl::handle() const { return fd; }

std::uint32_t net_socket_impl::send_to(const void* data, std::uint32_t length, const socket_address& remote) const
{
    sockaddr_storage storage;
    const auto size = static_cast<int>(conversion::to_native(remote, storage));
    for (;;) {
        const int sent = ::sendto(native(fd), static_cast<const char*>(data), static_cast<int>(length), 0,
                                  reinterpret_cast<const sockaddr*>(&storage), size);
        if (sent != SOCKET_ERROR) return static_cast<std::uint32_t>(sent);
        if (WSAGetLastError() != WSAEWOULDBLOCK) return 0;
        // The socket does not block: wait for room as a blocking send would.
        WSAPOLLFD waiting{};
        waiting.fd = native(fd);
        waiting.events = POLLWRNORM;
        if (WSAPoll(&waiting, 1, -1) == SOCKET_ERROR) return 0;
    }
}

std::uint32_t net_socket_impl::receive_from(void* buffer, std::uint32_t capacity, socket_address* source,
                                            std::uint32_t timeout_ms) const
{
    WSAPOLLFD waiting{};
    waiting.fd = native(fd);
    waiting.events = POLLRDNORM;
    // Timeouts above 0x7fffffff do not fit a positive INT and become -1, which waits without
    // limit; 0 looks once and returns.
    const int ready = WSAPoll(&waiting, 1, timeout_ms > 0x7fffffffu ? -1 : static_cast<INT>(timeout_ms));
    if (ready <= 0) return 0;

    sockaddr_storage from;
    std::memset(&from, 0, sizeof(from));
    // Used both ways: it must hold the full size of from before the call and receives the length
    // of the sender's address.
    int from_size = sizeof(from);
    // A datagram longer than the buffer fails with WSAEMSGSIZE and is gone: no packet at all.
    const int received = ::recvfrom(native(fd), static_cast<char*>(buffer),
                                    static_cast<int>(capacity > 0x7fffffffu ? 0x7fffffffu : capacity), 0,
                                    reinterpret_cast<sockaddr*>(&from), &from_size);
    // 0 stands for an empty datagram as well as an error, and source is left untouched in both
    // cases.
    if (received <= 0) return 0;
    if (source != nullptr) *source = conversion::from_native(from);
    return static_cast<std::uint32_t>(received);
}
