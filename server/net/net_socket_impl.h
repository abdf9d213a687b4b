#pragma once

#include <cstdint>

#include "server/net/net_socket.h"
#include "server/net/socket_address.h"

// The system's UDP socket behind net_socket, defined in net_socket_<platform>.cpp.
// Addresses handed in are valid IPv4 or IPv6 ones; the portable side checks that.
// Internal to the network library.
class net_socket_impl {
public:
    // The step of opening that failed.
    enum e_open_step { step_socket, step_bind, step_local_name };

    net_socket_impl();
    ~net_socket_impl();  // closes

    net_socket_impl(const net_socket_impl&) = delete;
    net_socket_impl& operator=(const net_socket_impl&) = delete;

    // A UDP socket of the address's family, bound to it; the address the system chose
    // comes back in bound. On failure it stays closed and names the step and the error.
    bool open(const socket_address& local, socket_address& bound, e_open_step& failed, int& error);
    // The portable reason for the system's error of a failed bind.
    static net_socket::e_bind_failure bind_failure_of(int error);
    void close();
    bool is_open() const;
    std::intptr_t handle() const;  // -1 while closed

    // Bytes sent, 0 when the system refuses; the remote has the socket's family.
    std::uint32_t send_to(const void* data, std::uint32_t length, const socket_address& remote) const;
    // One whole datagram within timeout_ms, or 0; a datagram longer than capacity is dropped.
    std::uint32_t receive_from(void* buffer, std::uint32_t capacity, socket_address* source,
                               std::uint32_t timeout_ms) const;

    socket_address local;     // kept by the portable side
    // For the next open of an IPv6 socket: take IPv4 traffic too (clears IPV6_V6ONLY).
    bool dual_stack = false;  // kept by the portable side

private:
    std::intptr_t fd;  // a descriptor or a SOCKET; -1 is invalid on both
};
