#pragma once

#include <cstdint>
#include <memory>

#include "server/net/net_socket.h"
#include "server/net/socket_address.h"

// The system's batch read behind datagram_batch, defined in datagram_batch_<platform>.cpp.
// Internal to the network library.
class datagram_batch_impl {
public:
    // Room for each datagram: every UDP datagram fits whole.
    static constexpr std::uint32_t SLOT_BYTES = net_socket::MAX_DATAGRAM + 1;

    explicit datagram_batch_impl(std::uint32_t capacity);
    ~datagram_batch_impl();

    datagram_batch_impl(const datagram_batch_impl&) = delete;
    datagram_batch_impl& operator=(const datagram_batch_impl&) = delete;

    // Datagrams read from the open socket behind handle without waiting; 0 when none.
    std::uint32_t receive(std::intptr_t handle);
    std::uint32_t length(std::uint32_t index) const;
    socket_address source(std::uint32_t index) const;

    std::uint8_t* slot(std::uint32_t index) const { return buffers.get() + static_cast<std::size_t>(index) * SLOT_BYTES; }

private:
    struct os_batch;  // the system's message headers and source addresses
    std::uint32_t capacity;
    // Left uninitialised: only the bytes datagrams bring are ever touched (and made resident).
    std::unique_ptr<std::uint8_t[]> buffers;
    os_batch* os;
};
