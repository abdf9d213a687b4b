#include "server/net/net_socket_impl.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Fills storage from a valid address.
void to_native(const socket_address& address, sockaddr_storage* storage, socklen_t* size)
{
    std::memset(storage, 0, sizeof(*storage));
    const ip_address& ip = address.get_address();
    if (ip.is_ipv4()) {
        sockaddr_in* v4 = reinterpret_cast<sockaddr_in*>(storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(address.get_port());
        std::memcpy(&v4->sin_addr, ip.get_bytes(), ip_address::IPV4_LENGTH);
        *size = sizeof(sockaddr_in);
        return;
    }
    sockaddr_in6* v6 = reinterpret_cast<sockaddr_in6*>(storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(address.get_port());
    std::memcpy(&v6->sin6_addr, ip.get_bytes(), ip_address::IPV6_LENGTH);
    *size = sizeof(sockaddr_in6);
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

int descriptor(std::intptr_t fd) { return static_cast<int>(fd); }

}  // namespace

net_socket_impl::net_socket_impl() : fd(-1) {}

net_socket_impl::~net_socket_impl() { close(); }

bool net_socket_impl::open(const socket_address& address, socket_address& bound, e_open_step& failed, int& error)
{
    sockaddr_storage storage;
    socklen_t size = 0;
    to_native(address, &storage, &size);
    const int created = ::socket(storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (created < 0) {
        error = errno;
        failed = step_socket;
        return false;
    }
    if (storage.ss_family == AF_INET6) {
        // One family per socket, so a source address always compares with what was set.
        const int on = 1;
        setsockopt(created, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
    }
    // Room for bursts while the receiving thread is busy; the system may grant less.
    const int receive_buffer = 1 << 20;
    setsockopt(created, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
    if (::bind(created, reinterpret_cast<const sockaddr*>(&storage), size) != 0) {
        error = errno;
        failed = step_bind;
        ::close(created);
        return false;
    }
    sockaddr_storage chosen;
    socklen_t chosen_size = sizeof(chosen);
    std::memset(&chosen, 0, sizeof(chosen));
    if (getsockname(created, reinterpret_cast<sockaddr*>(&chosen), &chosen_size) != 0) {
        error = errno;
        failed = step_local_name;
        ::close(created);
        return false;
    }
    fd = created;
    bound = from_native(chosen);
    return true;
}

void net_socket_impl::close()
{
    if (fd < 0) return;
    ::close(descriptor(fd));
    fd = -1;
}

bool net_socket_impl::is_open() const { return fd >= 0; }

std::intptr_t net_socket_impl::handle() const { return fd; }

std::uint32_t net_socket_impl::send_to(const void* data, std::uint32_t length, const socket_address& remote) const
{
    sockaddr_storage storage;
    socklen_t size = 0;
    to_native(remote, &storage, &size);
    for (;;) {
        const ssize_t sent =
            ::sendto(descriptor(fd), data, length, 0, reinterpret_cast<const sockaddr*>(&storage), size);
        if (sent >= 0) return static_cast<std::uint32_t>(sent);
        if (errno != EINTR) return 0;
    }
}

std::uint32_t net_socket_impl::receive_from(void* buffer, std::uint32_t capacity, socket_address* source,
                                            std::uint32_t timeout_ms) const
{
    pollfd waiting{};
    waiting.fd = descriptor(fd);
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
        received = ::recvmsg(descriptor(fd), &message, MSG_DONTWAIT);
    } while (received < 0 && errno == EINTR);
    // A cut datagram is no packet at all: drop it rather than hand on a part.
    if (received <= 0 || (message.msg_flags & MSG_TRUNC) != 0) return 0;
    if (source != nullptr) *source = from_native(from);
    return static_cast<std::uint32_t>(received);
}
