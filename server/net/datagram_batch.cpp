/*
 * Forwards batch reads and per-datagram access to the platform's datagram_batch_impl, passing each
 * index on unchecked.
 */
#include "server/net/datagram_batch.h"

#include "server/net/datagram_batch_impl.h"
#include "server/net/net_socket.h"

// capacity is declared before impl, so a request of 0 has already become 1 when the buffers are
// sized.
datagram_batch::datagram_batch(std::uint32_t requested)
    : capacity(requested == 0 ? 1 : requested), impl(new datagram_batch_impl(capacity))
{
}

datagram_batch::~datagram_batch() { delete impl; }

std::uint32_t datagram_batch::receive(const net_socket& socket)
{
    if (!socket.is_open()) return 0;
    return impl->receive(socket.native_handle());
}

std::uint32_t datagram_batch::receive(std::intptr_t native_handle)
{
    if (native_handle == -1) return 0;
    return impl->receive(native_handle);
}

// Points into a slot that the next receive may overwrite.
const std::uint8_t* datagram_batch::get_data(std::uint32_t index) const { return impl->slot(index); }

std::uint32_t datagram_batch::get_length(std::uint32_t index) const { return impl->length(index); }

socket_address datagram_batch::get_source(std::uint32_t index) const { return impl->source(index); }
