#include "server/net/datagram_batch_impl.h"

#include <cstring>
#include <vector>
#include <winsock2.h>
#include <ws2tcpip.h>

#include "server/net/native_address.h"

namespace {

using conversion = native_address<sockaddr_storage, sockaddr_in, sockaddr_in6, AF_INET, AF_INET6>;

}  // namespace

// Winsock has no batch read: the batch is read datagram by datagram until the socket (which
// the network library keeps non-blocking) would block.
struct datagram_batch_impl::os_batch {
    std::vector<std::uint32_t> lengths;
    std::vector<sockaddr_storage> sources;
};

datagram_batch_impl::datagram_batch_impl(std::uint32_t count)
    : capacity(count), buffers(new std::uint8_t[static_cast<std::size_t>(count) * SLOT_BYTES]), os(new os_batch)
{
    os->lengths.resize(count);
    os->sources.resize(count);
}

datagram_batch_impl::~datagram_batch_impl() { delete os; }

std::uint32_t datagram_batch_impl::receive(std::intptr_t handle)
{
    std::uint32_t count = 0;
    while (count < capacity) {
        sockaddr_storage& from = os->sources[count];
        std::memset(&from, 0, sizeof(from));
        int from_size = sizeof(from);
        const int received = ::recvfrom(static_cast<SOCKET>(handle), reinterpret_cast<char*>(slot(count)),
                                        static_cast<int>(SLOT_BYTES), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
        if (received != SOCKET_ERROR) {
            os->lengths[count++] = static_cast<std::uint32_t>(received);
            continue;
        }
        const int error = WSAGetLastError();
        // A datagram too long for any buffer is gone; the ones behind it are still there.
        if (error == WSAEMSGSIZE) {
            os->lengths[count++] = 0;
            continue;
        }
        // Would block: nothing more waits. Anything else ends this read as well.
        break;
    }
    return count;
}

std::uint32_t datagram_batch_impl::length(std::uint32_t index) const { return os->lengths[index]; }

socket_address datagram_batch_impl::source(std::uint32_t index) const
{
    return conversion::from_native(os->sources[index]);
}
