#pragma once

#include <cstdint>

#include "server/engine/engine_api.h"

class socket_address;

// What a socket_io_service calls on a receiver attached to it, on the service's thread
// for datagrams and on the destroying thread when the service goes.
class VARNEL_ENGINE_API i_socket_receiver {
public:
    i_socket_receiver();
    virtual ~i_socket_receiver();

    // One datagram that arrived on the receiver's socket. arrival_ms is the tick_counter
    // time at which the service took it in, read once for all it took in together.
    virtual void datagram_received(const void* data, std::uint32_t length, const socket_address* source,
                                   std::uint64_t arrival_ms) = 0;
    // The service is going away with the receiver still attached.
    virtual void io_service_destroyed() = 0;

    // Where the state a datagram reads lies, up to capacity addresses into addresses; the
    // count. A service serving thousands of receivers has those lines fetched while it reads
    // the socket before, so each receiver does not wait for its memory line by line. Asked
    // once, when attached; the addresses must stay those of the receiver's state while it is
    // attached. None by default.
    virtual std::uint32_t get_hot_addresses(const void** addresses, std::uint32_t capacity) const;
};
