/*
 * Opens, binds, reads and writes one UDP socket through the BSD socket calls, with its descriptor
 * in fd and -1 for closed. open stores the descriptor once binding and reading back the address
 * have succeeded, so close has a single value to look at. Addresses go through native_address in
 * both directions. send_to and receive_from change no member; each works on structures of its own
 * on the stack.
 */
#include "server/net/net_socket_impl.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/net/native_address.h"

namespace {

// The structures of this system's headers, for the conversion both systems share.
using conversion = native_address<sockaddr_storage, sockaddr_in, sockaddr_in6, AF_INET, AF_INET6>;

int descriptor(std::intptr_t fd) { return static_cast<int>(fd); }

}  // namespace

net_socket_impl::net_socket_impl() : fd(-1) {}

net_socket_impl::~net_socket_impl() { close(); }

bool net_socket_impl::open(const socket_address& address, socket_address& bound, e_open_step& failed, int& error)
{
    sockaddr_storage storage;
    // The size is that of the sockaddr_in or sockaddr_in6 filled, not of the whole storage, and
    // bind takes it as the address length. to_native also sets the family that picks the kind of
    // socket below.
    const auto size = static_cast<socklen_t>(conversion::to_native(address, storage));
    const int created = ::socket(storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (created < 0) {
        error = errno;
        failed = step_socket;
        return false;
    }
    if (storage.ss_family == AF_INET6) {
        // One family per socket unless asked otherwise, so a source address always compares
        // with what was set.
        const int v6_only = dual_stack ? 0 : 1;
        setsockopt(created, IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, sizeof(v6_only));
    }
    // Room for bursts while the receiving thread is busy. SO_RCVBUFFORCE passes the system's
    // limit where the process is privileged; elsewhere SO_RCVBUF gets what the limit allows.
    const int receive_buffer = static_cast<int>(net_socket::RECEIVE_BUFFER_BYTES);
    if (setsockopt(created, SOL_SOCKET, SO_RCVBUFFORCE, &receive_buffer, sizeof(receive_buffer)) != 0)
        setsockopt(created, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
    if (::bind(created, reinterpret_cast<const sockaddr*>(&storage), size) != 0) {
        // Saved before ::close, which may overwrite errno.
        error = errno;
        failed = step_bind;
        ::close(created);
        return false;
    }
    sockaddr_storage chosen;
    socklen_t chosen_size = sizeof(chosen);
    std::memset(&chosen, 0, sizeof(chosen));
    // With port 0 the system picks the port during bind, so the real address has to be read back.
    if (getsockname(created, reinterpret_cast<sockaddr*>(&chosen), &chosen_size) != 0) {
        error = errno;
        failed = step_local_name;
        ::close(created);
        return false;
    }
    // From here the object owns the descriptor; the failures above close it themselves and leave
    // fd at -1.
    fd = created;
    bound = conversion::from_native(chosen);
    return true;
}

net_socket::e_bind_failure net_socket_impl::bind_failure_of(int error)
{
    switch (error) {
    case EADDRINUSE: return net_socket::e_bind_failure::address_in_use;
    case EADDRNOTAVAIL: return net_socket::e_bind_failure::address_not_available;
    case EACCES: return net_socket::e_bind_failure::access_denied;
    default: return net_socket::e_bind_failure::other;
    }
}

void net_socket_impl::close()
{
    if (fd < 0) return;
    ::close(descriptor(fd));
    // Makes a second close do nothing, as when the destructor follows an explicit close.
    fd = -1;
}

bool net_socket_impl::is_open() const { return fd >= 0; }

std::intptr_t net_socket_impl::handle() const { return fd; }

std::uint32_t net_socket_impl::send_to(const void* data, std::uint32_t length, const socket_address& remote) const
{
    sockaddr_storage storage;
    const auto size = static_cast<socklen_t>(conversion::to_native(remote, storage));
    for (;;) {
        const ssize_t sent =
            ::sendto(descriptor(fd), data, length, 0, reinterpret_cast<const sockaddr*>(&storage), size);
        if (sent >= 0) return static_cast<std::uint32_t>(sent);
        // A signal that interrupts the call before anything is sent is no refusal, so the send is
        // tried again.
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
        // poll takes a signed int: 0x80000000 would turn negative in the cast, so anything above
        // 0x7fffffff is passed as -1, a wait without limit.
        ready = ::poll(&waiting, 1, timeout_ms > 0x7fffffffu ? -1 : static_cast<int>(timeout_ms));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return 0;

    sockaddr_storage from;
    std::memset(&from, 0, sizeof(from));
    iovec part{buffer, capacity};
    // recvmsg reports a cut datagram in msg_flags: 1500 bytes read into a buffer of 1200 return
    // 1200 with MSG_TRUNC set.
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof(from);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t received = 0;
    do {
        // Another thread may have taken the datagram since poll returned; MSG_DONTWAIT then gives
        // an error, and so 0, instead of blocking past the timeout.
        received = ::recvmsg(descriptor(fd), &message, MSG_DONTWAIT);
    } while (received < 0 && errno == EINTR);
    // A cut datagram is no packet at all: drop it rather than hand on a part.
    if (received <= 0 || (message.msg_flags & MSG_TRUNC) != 0) return 0;
    if (source != nullptr) *source = conversion::from_native(from);
    return static_cast<std::uint32_t>(received);
}
