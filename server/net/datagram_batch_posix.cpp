#include "server/net/datagram_batch_impl.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

#include "server/net/native_address.h"

namespace {

using conversion = native_address<sockaddr_storage, sockaddr_in, sockaddr_in6, AF_INET, AF_INET6>;

}  // namespace

// One recvmmsg reads the whole batch: a header, a part and a source address per datagram.
struct datagram_batch_impl::os_batch {
    std::vector<mmsghdr> messages;
    std::vector<iovec> parts;
    std::vector<sockaddr_storage> sources;
    std::uint32_t used;  // headers the last read filled in, which must be set again
};

datagram_batch_impl::datagram_batch_impl(std::uint32_t count)
    : capacity(count), buffers(new std::uint8_t[static_cast<std::size_t>(count) * SLOT_BYTES]), os(new os_batch)
{
    os->messages.resize(count);
    os->parts.resize(count);
    os->sources.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        os->parts[i].iov_base = slot(i);
        os->parts[i].iov_len = SLOT_BYTES;
    }
    os->used = count;
}

datagram_batch_impl::~datagram_batch_impl() { delete os; }

std::uint32_t datagram_batch_impl::receive(std::intptr_t handle)
{
    // The system writes into the headers of the datagrams it returns, and at most looks at the
    // one after: most reads find one datagram, and set two headers again, not all.
    for (std::uint32_t i = 0; i < os->used; ++i) {
        msghdr& header = os->messages[i].msg_hdr;
        std::memset(&header, 0, sizeof(header));
        header.msg_name = &os->sources[i];
        header.msg_namelen = sizeof(sockaddr_storage);
        header.msg_iov = &os->parts[i];
        header.msg_iovlen = 1;
    }
    int count = 0;
    do {
        count = ::recvmmsg(static_cast<int>(handle), os->messages.data(), capacity, MSG_DONTWAIT, nullptr);
    } while (count < 0 && errno == EINTR);
    const std::uint32_t received = count > 0 ? static_cast<std::uint32_t>(count) : 0;
    os->used = received < capacity ? received + 1 : capacity;
    return received;
}

std::uint32_t datagram_batch_impl::length(std::uint32_t index) const
{
    const mmsghdr& message = os->messages[index];
    // A cut datagram is no packet at all.
    if ((message.msg_hdr.msg_flags & MSG_TRUNC) != 0) return 0;
    return message.msg_len;
}

socket_address datagram_batch_impl::source(std::uint32_t index) const
{
    return conversion::from_native(os->sources[index]);
}
