/*
 * Runs an RTP stream over one UDP socket. create() binds the socket and attaches the receiver half
 * to an io service; each datagram is then parsed, checked against the remote and the source
 * filter, and handed to rtp_data_packet_received(), which here sends it on to the remote by the
 * same path as send_packet(). lifecycle_lock orders setup against teardown, while remote_lock
 * covers the remote and the filter, which the service's thread and the host both use.
 */
#include "server/engine/rtp_media_stream.h"

#include <atomic>
#include <vector>

#include "common/log/log_guard.h"
#include "common/threading/mutex.h"
#include "common/threading/scoped_lock.h"
#include "server/engine/audio_codec.h"
#include "server/engine/media_format.h"
#include "server/engine/media_packet.h"
#include "server/engine/i_socket_receiver.h"
#include "server/engine/rtp_channel.h"
#include "server/engine/rtp_source_filter.h"
#include "server/engine/socket_io_service.h"
#include "server/net/net_socket.h"
#include "server/net/rtp_packet.h"

namespace {

// Serialized packets up to a usual MTU stay on the stack; larger ones go to the heap.
constexpr std::uint32_t STACK_PACKET_BYTES = 1500;

}  // namespace

// The stream's side of the io service: the receiver the service is attached to.
class rtp_media_stream_impl : public i_socket_receiver {
public:
    // The channel points at the sibling member socket, so the pointer handlers get from it is
    // valid just as long as this object.
    explicit rtp_media_stream_impl(rtp_media_stream& owner) : stream(owner), channel(&socket) {}

    // One datagram that arrived on the stream's socket, on the service's thread.
    void datagram_received(const void* data, std::uint32_t length, const socket_address* from) override;
    // The service is going away with the stream still attached.
    void io_service_destroyed() override { service = nullptr; }

    rtp_media_stream& stream;
    net_socket socket;
    rtp_channel channel;
    bool has_local = false;                // set_local_address was called
    socket_address local;                  // what create binds when has_local
    bool dual_stack = false;
    // Null again once the service announces its end; created stays true then, so destroy() skips
    // the detach but still closes the socket.
    socket_io_service* service = nullptr;  // while created
    std::atomic<bool> created{false};
    mutex lifecycle_lock;                  // create against destroy

    mutex remote_lock;  // guards the remote and the source
    bool has_remote = false;
    socket_address remote;
    rtp_source_filter source_filter;

    // Reused for each datagram, so a handler that keeps the packet pointer would see its contents
    // change with the next arrival.
    rtp_packet incoming;  // the io service's thread only
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> dropped{0};
    std::atomic<std::uint64_t> sent{0};
};

rtp_media_stream::rtp_media_stream(const char* name, i_log* log)
    : media_stream(name, log), i_rtp_channel_event_handler(), impl(new rtp_media_stream_impl(*this))
{
}

rtp_media_stream::~rtp_media_stream()
{
    // Has to precede the delete, because an attached service still holds impl as its receiver.
    // Does nothing if the stream is not created.
    destroy();
    delete impl;
}

bool rtp_media_stream::set_local_address(const socket_address* local)
{
    scoped_lock guard(impl->lifecycle_lock);
    // A refused address leaves the earlier one in place. Once created, the socket is already
    // bound, so a new address could not take effect.
    if (impl->created || local == nullptr || !local->is_valid()) return false;
    impl->has_local = true;
    impl->local = *local;
    return true;
}

bool rtp_media_stream::set_dual_stack(bool on)
{
    scoped_lock guard(impl->lifecycle_lock);
    if (impl->created) return false;
    impl->dual_stack = on;
    return true;
}

bool rtp_media_stream::create(socket_io_service* io_service)
{
    scoped_lock guard(impl->lifecycle_lock);
    if (io_service == nullptr) {
        if (i_log* log = media_log(own_log)) log->error("('%s') rtp_media_stream.create -- invalid io service", get_name());
        return false;
    }
    if (impl->created) {
        if (i_log* log = media_log(own_log)) log->error("('%s') rtp_media_stream.create -- already created", get_name());
        return false;
    }
    // Local copies, so a default taken from the service is not stored in impl: a create() after
    // destroy() asks its service afresh.
    socket_address local = impl->local;
    bool dual_stack = impl->dual_stack;
    if (!impl->has_local && !io_service->get_default_local_address(local, dual_stack)) {
        const ip_address any("0.0.0.0");
        local = socket_address(&any, 0);
    }
    impl->socket.set_dual_stack(dual_stack);
    if (!impl->socket.bind(&local)) {
        if (i_log* log = media_log(own_log))
            log->error("('%s') rtp_media_stream.create -- net_socket.bind(%s) failed", get_name(),
                       local.to_string().c_str());
        return false;
    }
    if (!start_environment()) {
        impl->socket.close();
        if (i_log* log = media_log(own_log))
            log->error("('%s') rtp_media_stream.create -- start_environment() failed", get_name());
        return false;
    }
    {
        // A new life hears its source anew.
        scoped_lock remote_guard(impl->remote_lock);
        impl->source_filter.forget();
    }
    // Ready before the service can deliver the first datagram.
    impl->service = io_service;
    // Sending checks this flag, so setting it after attach() could silently discard the answer to
    // a first datagram delivered at once.
    impl->created = true;
    // A failed attach undoes the earlier steps in reverse, leaving the stream not created so that
    // create() can be tried again.
    if (!io_service->attach(impl, &impl->socket)) {
        impl->created = false;
        impl->service = nullptr;
        stop_environment();
        impl->socket.close();
        if (i_log* log = media_log(own_log))
            log->error("('%s') rtp_media_stream.create -- socket_io_service.attach() failed", get_name());
        return false;
    }
    return true;
}

void rtp_media_stream::destroy()
{
    scoped_lock guard(impl->lifecycle_lock);
    if (!impl->created) return;
    // Detach first: once it returns the service's thread no longer touches this stream,
    // so the socket can be closed without a delivery running on it.
    if (impl->service != nullptr) impl->service->detach(impl);
    impl->service = nullptr;
    stop_environment();
    impl->socket.close();
    impl->created = false;
}

bool rtp_media_stream::is_created() const { return impl->created; }

socket_address rtp_media_stream::get_local_address() const { return impl->socket.get_local_address(); }

std::uint16_t rtp_media_stream::get_local_port() const { return impl->socket.get_local_port(); }

void rtp_media_stream::set_remote_address(const socket_address* remote)
{
    scoped_lock guard(impl->remote_lock);
    // A null or invalid address clears the remote: sending then stops, while incoming datagrams
    // are no longer compared with a fixed address.
    impl->has_remote = remote != nullptr && remote->is_valid();
    impl->remote = impl->has_remote ? *remote : socket_address();
    // Done even when the same address is set again, so setting the remote also restarts the source
    // filter.
    impl->source_filter.forget();
}

bool rtp_media_stream::has_remote_address() const
{
    scoped_lock guard(impl->remote_lock);
    return impl->has_remote;
}

socket_address rtp_media_stream::get_remote_address() const
{
    scoped_lock guard(impl->remote_lock);
    return impl->remote;
}

void rtp_media_stream::send_packet(const media_packet* packet)
{
    if (packet != nullptr) send_packet_to_environment(packet);
}

std::uint64_t rtp_media_stream::get_received_count() const { return impl->received; }

std::uint64_t rtp_media_stream::get_dropped_count() const { return impl->dropped; }

std::uint64_t rtp_media_stream::get_sent_count() const { return impl->sent; }

std::uint64_t rtp_media_stream::get_lost_count() const
{
    // The skipped count lives in the filter, which the service's thread updates under this lock,
    // unlike the atomic counters above.
    scoped_lock guard(impl->remote_lock);
    return impl->source_filter.get_skipped_count();
}

// Called between bind and attach; a false result makes create() close the socket and fail.
bool rtp_media_stream::start_environment() { return true; }

// Called before the socket closes, both in destroy() and when attach() fails.
void rtp_media_stream::stop_environment() {}

void rtp_media_stream::send_packet_to_environment(const media_packet* packet)
{
    if (packet == nullptr) return;
    // Only the bound RTP packet goes out; the media packet's format, codec and data are not
    // consulted here.
    const rtp_packet* rtp = packet->get_binded_rtp_packet();
    if (rtp == nullptr || !impl->created) return;
    socket_address remote;
    {
        // The remote is copied and the lock released, so serializing and sending do not hold up
        // the receive path.
        scoped_lock guard(impl->remote_lock);
        if (!impl->has_remote) return;
        remote = impl->remote;
    }
    const std::uint32_t length = rtp->get_packet_length();
    // No UDP datagram carries more; the write below would fail at the socket anyway.
    if (length > net_socket::MAX_DATAGRAM) return;
    std::uint8_t stack_buffer[STACK_PACKET_BYTES];
    std::vector<std::uint8_t> heap_buffer;
    std::uint8_t* buffer = stack_buffer;
    // A packet of exactly 1500 bytes still uses the stack buffer; 1501 bytes allocates.
    if (length > STACK_PACKET_BYTES) {
        heap_buffer.resize(length);
        buffer = heap_buffer.data();
    }
    const std::uint32_t written = rtp->write_packet(buffer, length);
    if (written == 0) {
        if (i_log* log = media_log(own_log))
            log->error("('%s') rtp_media_stream.send_packet_to_environment -- rtp_packet.write_packet() failed",
                       get_name());
        return;
    }
    // Counts whole sends only; a short or failed one leaves the counter unchanged and is not
    // logged here.
    if (impl->socket.send_to(buffer, written, &remote) == written) ++impl->sent;
}

const net_socket* rtp_media_stream::get_socket() const { return &impl->socket; }

void rtp_media_stream::rtp_data_packet_received(const rtp_channel* /*channel*/, const rtp_packet* packet,
                                                const socket_address* /*source*/)
{
    if (packet == nullptr) return;
    media_packet outgoing;
    // Both lookups give null for payload types other than 0 and 8, yet the packet is still sent,
    // since sending needs only the bound RTP packet.
    outgoing.set_binded_media_format(media_format::from_payload_type(packet->get_payload_type()));
    outgoing.set_binded_audio_codec(audio_codec::from_payload_type(packet->get_payload_type()));
    outgoing.set_binded_rtp_packet(packet);
    // The payload is borrowed, not copied; outgoing does not outlive this call, and the packet is
    // serialized before it returns.
    outgoing.set_data(packet->get_payload(), packet->get_payload_length());
    send_packet_to_environment(&outgoing);
}

void rtp_media_stream_impl::datagram_received(const void* data, std::uint32_t length, const socket_address* from)
{
    if (from == nullptr || !incoming.parse(data, length)) {
        ++dropped;
        return;
    }
    {
        scoped_lock guard(remote_lock);
        std::uint16_t sequence = incoming.get_sequence_number();
        // The address test runs first, so with a remote set, datagrams from elsewhere are dropped
        // without reaching the filter. Without a remote the filter alone decides.
        if ((has_remote && *from != remote) || !source_filter.take(*from, incoming.get_ssrc(), sequence)) {
            ++dropped;
            return;
        }
        // The handler sees the sequence number as take() left it, and a packet sent on from there
        // carries that number too.
        incoming.set_sequence_number(sequence);
    }
    ++received;
    // Called after remote_lock is released, because the handler's send takes that lock again on
    // this same thread.
    stream.rtp_data_packet_received(&channel, &incoming, from);
}
