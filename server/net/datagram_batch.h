#pragma once

#include <cstdint>

#include "server/net/net_api.h"
#include "server/net/socket_address.h"

class datagram_batch_impl;
class net_socket;

// The datagrams a socket holds, read in one go without waiting: a service that serves many
// sockets reads each ready one with a call or two instead of one call (and a wait) per
// datagram. The batch keeps room for its capacity of whole datagrams; each receive replaces
// what it held. One thread at a time.
class VARNEL_NET_API datagram_batch {
public:
    static constexpr std::uint32_t DEFAULT_CAPACITY = 32;

    explicit datagram_batch(std::uint32_t capacity = DEFAULT_CAPACITY);  // 0 counts as 1
    virtual ~datagram_batch();

    datagram_batch(const datagram_batch&) = delete;
    datagram_batch& operator=(const datagram_batch&) = delete;

    std::uint32_t get_capacity() const { return capacity; }

    // Reads what the socket holds, at most the capacity, and returns how many datagrams came:
    // 0 when none waits, on an error, or when the socket is closed.
    std::uint32_t receive(const net_socket& socket);
    // The same through the socket's native_handle, for a service that keeps the handles of the
    // sockets it serves and knows them open: it reads no socket object per read.
    std::uint32_t receive(std::intptr_t native_handle);

    // Datagram index of the last receive (below its count). A datagram longer than any
    // datagram can be cannot be whole: it comes with length 0.
    const std::uint8_t* get_data(std::uint32_t index) const;
    std::uint32_t get_length(std::uint32_t index) const;
    socket_address get_source(std::uint32_t index) const;

private:
    std::uint32_t capacity;
    datagram_batch_impl* impl;
};
