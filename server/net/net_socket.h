#pragma once

#include <cstdint>

#include "server/net/net_api.h"
#include "server/net/socket_address.h"

class net_socket_impl;

// A UDP socket. Open it with bind (port 0 picks a free port); close undoes it. The const
// operations may run on several threads at once; bind and close must not run beside them.
// Reads never block on their own: receive_from waits as long as it is told, and a
// datagram_batch reads only what is there.
class VARNEL_NET_API net_socket {
public:
    static constexpr std::uint32_t MAX_DATAGRAM = 65535;
    // The receive buffer every socket asks for: a second and more of a call's packets, or of
    // a burst of hostile datagrams beside them, wait there while the receiving thread is busy.
    // Where the process may (a privileged service on Linux) it is granted whole; elsewhere the
    // system may give less.
    static constexpr std::uint32_t RECEIVE_BUFFER_BYTES = 1u << 20;

    // Why a bind failed, in words every platform shares.
    enum class e_bind_failure { none, address_in_use, address_not_available, access_denied, other };

    net_socket();
    virtual ~net_socket();  // closes

    net_socket(const net_socket&) = delete;
    net_socket& operator=(const net_socket&) = delete;

    // Opens a UDP socket of the address's family bound to it. False (and closed) when the
    // address is invalid, the socket is already open, or the system refuses.
    bool bind(const socket_address* local);
    // Why the calling thread's last bind failed, none after one that succeeded; kept per
    // thread as errno is, so a host whose socket was bound inside another library (a
    // stream's create) can still tell its user why.
    static e_bind_failure last_bind_failure();
    // For the next bind to an IPv6 address: true lets the socket take IPv4 traffic as well
    // (as IPv4-mapped addresses); false, the default, keeps it to IPv6.
    void set_dual_stack(bool on);
    void close();
    bool is_open() const;

    // The address actually bound (with the chosen port); invalid while closed.
    socket_address get_local_address() const;
    std::uint16_t get_local_port() const;

    // Bytes sent; 0 when closed, for a null or invalid remote, a remote of the other
    // family, or when the system refuses.
    std::uint32_t send_to(const void* data, std::uint32_t length, const socket_address* remote) const;

    // Waits up to timeout_ms (0: no wait) for one datagram and copies it into buffer.
    // Returns its length and sets *source (when not null); 0 on timeout, error, when
    // closed, or for a datagram longer than capacity, which is dropped whole.
    std::uint32_t receive_from(void* buffer, std::uint32_t capacity, socket_address* source,
                               std::uint32_t timeout_ms) const;

    // The system's handle as an integer, -1 while closed; for a service that waits on
    // many sockets at once.
    std::intptr_t native_handle() const;

private:
    net_socket_impl* impl;
};
