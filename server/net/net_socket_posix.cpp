#include "server/net/net_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/log/log_guard.h"

class net_socket_impl {
public:
    int fd = -1;
    int family = AF_UNSPEC;
    socket_address local;
    bool dual_stack = false;
};

namespace {

// Fills storage from an address; false for an invalid one.
bool to_native(const socket_address& address, sockaddr_storage* storage, socklen_t* size)
{
    std::memset(storage, 0, sizeof(*storage));
    const ip_address& ip = address.get_address();
    if (ip.is_ipv4()) {
        sockaddr_in* v4 = reinterpret_cast<sockaddr_in*>(storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(address.get_port());
        std::memcpy(&v4->sin_addr, ip.get_bytes(), ip_address::IPV4_LENGTH);
        *size = sizeof(sockaddr_in);
        return true;
    }
    if (ip.is_ipv6()) {
        sockaddr_in6* v6 = reinterpret_cast<sockaddr_in6*>(storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(address.get_port());
        std::memcpy(&v6->sin6_addr, ip.get_bytes(), ip_address::IPV6_LENGTH);
        *size = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

socket_address from_native(const sockaddr_storage& storage)
{
    if (storage.ss_family == AF_INET) {
        const sockaddr_in* v4 = reinterpret_cast<const sockaddr_in*>(&storage);
        const ip_address ip(reinterpret_cast<const std::uint8_t*>(&v4->sin_addr), ip_address::IPV4_LENGTH);
        return socket_address(&ip, ntohs(v4->sin_port));
    }
    if (storage.ss_family == AF_INET6) {
        const sockaddr_in6* v6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        const ip_address ip(reinterpret_cast<const std::uint8_t*>(&v6->sin6_addr), ip_address::IPV6_LENGTH);
        return socket_address(&ip, ntohs(v6->sin6_port));
    }
    return socket_address();
}

}  // namespace

net_socket::net_socket() : impl(new net_socket_impl) {}

net_socket::~net_socket()
{
    close();
    delete impl;
}

bool net_socket::bind(const socket_address* local)
{
    if (impl->fd >= 0) {
        if (i_log* log = general_log()) log->error("net_socket.bind -- socket is already open");
        return false;
    }
    sockaddr_storage storage;
    socklen_t size = 0;
    if (local == nullptr || !to_native(*local, &storage, &size)) {
        if (i_log* log = general_log()) log->error("net_socket.bind -- invalid local address");
        return false;
    }
    const int fd = ::socket(storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        const int code = errno;
        if (i_log* log = general_log()) log->error("net_socket.bind -- socket() failed. error = %d.", code);
        return false;
    }
    if (storage.ss_family == AF_INET6) {
        // One family per socket unless asked otherwise, so a source address always compares
        // with what was set.
        const int v6_only = impl->dual_stack ? 0 : 1;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, sizeof(v6_only));
    }
    // Room for bursts while the receiving thread is busy; the system may grant less.
    const int receive_buffer = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), size) != 0) {
        const int code = errno;
        ::close(fd);
        if (i_log* log = general_log())
            log->error("net_socket.bind -- bind() to %s failed. error = %d.", local->to_string().c_str(), code);
        return false;
    }
    sockaddr_storage bound;
    socklen_t bound_size = sizeof(bound);
    std::memset(&bound, 0, sizeof(bound));
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_size) != 0) {
        const int code = errno;
        ::close(fd);
        if (i_log* log = general_log()) log->error("net_socket.bind -- getsockname() failed. error = %d.", code);
        return false;
    }
    impl->fd = fd;
    impl->family = storage.ss_family;
    impl->local = from_native(bound);
    return true;
}

void net_socket::set_dual_stack(bool on) { impl->dual_stack = on; }

void net_socket::close()
{
    if (impl->fd < 0) return;
    ::close(impl->fd);
    impl->fd = -1;
    impl->family = AF_UNSPEC;
    impl->local = socket_address();
}

bool net_socket::is_open() const { return impl->fd >= 0; }

socket_address net_socket::get_local_address() const { return impl->local; }

std::uint16_t net_socket::get_local_port() const { return impl->local.get_port(); }

std::intptr_t net_socket::native_handle() const { return impl->fd; }

std::uint32_t net_socket::send_to(const void* data, std::uint32_t length, const socket_address* remote) const
{
    if (impl->fd < 0 || remote == nullptr || (data == nullptr && length != 0)) return 0;
    sockaddr_storage storage;
    socklen_t size = 0;
    if (!to_native(*remote, &storage, &size) || storage.ss_family != impl->family) return 0;
    for (;;) {
        const ssize_t sent = ::sendto(impl->fd, data, length, 0, reinterpret_cast<const sockaddr*>(&storage), size);
        if (sent >= 0) return static_cast<std::uint32_t>(sent);
        if (errno != EINTR) return 0;
    }
}

std::uint32_t net_socket::receive_from(void* buffer, std::uint32_t capacity, socket_address* source,
                                       std::uint32_t timeout_ms) const
{
    if (impl->fd < 0 || buffer == nullptr) return 0;
    pollfd waiting{};
    waiting.fd = impl->fd;
    waiting.events = POLLIN;
    int ready = 0;
    do {
        ready = ::poll(&waiting, 1, timeout_ms > 0x7fffffffu ? -1 : static_cast<int>(timeout_ms));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return 0;

    sockaddr_storage from;
    std::memset(&from, 0, sizeof(from));
    iovec part{buffer, capacity};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof(from);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t received = 0;
    do {
        received = ::recvmsg(impl->fd, &message, MSG_DONTWAIT);
    } while (received < 0 && errno == EINTR);
    // A cut datagram is no packet at all: drop it rather than hand on a part.
    if (received <= 0 || (message.msg_flags & MSG_TRUNC) != 0) return 0;
    if (source != nullptr) *source = from_native(from);
    return static_cast<std::uint32_t>(received);
}
