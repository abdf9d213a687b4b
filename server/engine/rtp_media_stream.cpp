#include "server/engine/rtp_media_stream.h"

#include <atomic>
#include <exception>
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

// The stream's side of the io service: the receiver the service is attached to, and the sink
// of its source filter.
class rtp_media_stream_impl : public i_socket_receiver, private rtp_source_filter::i_sink {
public:
    explicit rtp_media_stream_impl(rtp_media_stream& owner)
        : stream(owner), source_filter(rtp_media_stream::SOURCE_SILENCE_MS), channel(&socket)
    {
        for (bool& a : accepted) a = true;
    }

    // One datagram that arrived on the stream's socket, on the service's thread.
    void datagram_received(const void* data, std::uint32_t length, const socket_address* from,
                           std::uint64_t arrival_ms) override;
    // The service is going away with the stream still attached.
    void io_service_destroyed() override { service = nullptr; }
    std::uint32_t get_hot_addresses(const void** addresses, std::uint32_t capacity) const override;

    // The host's settings for the filter, taken over by the receiving thread at its next datagram.
    void settings_changed(bool forget_source);
    void apply_settings();

    // What every received packet reads, together: among thousands of streams each line of it
    // comes from memory once per packet.
    rtp_media_stream& stream;
    std::atomic<bool> created{false};
    std::atomic<bool> has_remote_flag{false};  // for the sending path, without the lock
    std::atomic<bool> settings_pending{false};
    std::atomic<rtp_media_stream::packet_callback> callback{nullptr};
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> sent{0};
    // The receiving thread's own, but for its counters.
    rtp_source_filter source_filter;

    net_socket socket;
    rtp_channel channel;
    bool has_local = false;                // set_local_address was called
    socket_address local;                  // what create binds when has_local
    bool dual_stack = false;
    socket_io_service* service = nullptr;  // while created
    mutex lifecycle_lock;                  // create against destroy

    mutex remote_lock;  // guards the remote and the settings below
    bool has_remote = false;
    socket_address remote;
    bool accepted[128];
    bool forget_requested = false;

    mutex callback_lock;  // held around a call, so clearing waits it out
    void* callback_context = nullptr;  // guarded by callback_lock

private:
    // What a delivery threw, passed on once the datagram's packets are all delivered: a
    // datagram that releases held packets delivers each of them whatever one of them does.
    std::exception_ptr failure;

    void take(const rtp_packet& packet, const socket_address& from) override;
    void notify();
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
    // A new life hears its source anew.
    impl->settings_changed(true);
    // Ready before the service can deliver the first datagram.
    impl->service = io_service;
    impl->created = true;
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
    {
        scoped_lock guard(impl->remote_lock);
        impl->has_remote = remote != nullptr && remote->is_valid();
        impl->remote = impl->has_remote ? *remote : socket_address();
        impl->has_remote_flag = impl->has_remote;
    }
    impl->settings_changed(true);
}

void rtp_media_stream::set_accepted_payload_types(const std::uint8_t* types, std::uint32_t count)
{
    {
        scoped_lock guard(impl->remote_lock);
        const bool all = types == nullptr || count == 0;
        for (bool& a : impl->accepted) a = all;
        for (std::uint32_t i = 0; !all && i < count; ++i) {
            if (types[i] < 128) impl->accepted[types[i]] = true;
        }
    }
    impl->settings_changed(false);
}

void rtp_media_stream::set_packet_callback(packet_callback callback, void* context)
{
    scoped_lock guard(impl->callback_lock);
    impl->callback_context = context;
    impl->callback.store(callback);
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

std::uint64_t rtp_media_stream::get_sent_count() const { return impl->sent; }

std::uint64_t rtp_media_stream::get_lost_count() const { return impl->source_filter.get_skipped_count(); }

std::uint64_t rtp_media_stream::get_foreign_count() const
{
    return impl->source_filter.get_count(rtp_source_filter::reason_foreign);
}

std::uint64_t rtp_media_stream::get_rtcp_count() const
{
    return impl->source_filter.get_count(rtp_source_filter::reason_rtcp);
}

std::uint64_t rtp_media_stream::get_malformed_count() const
{
    return impl->source_filter.get_count(rtp_source_filter::reason_malformed);
}

std::uint64_t rtp_media_stream::get_ignored_payload_type_count() const
{
    return impl->source_filter.get_count(rtp_source_filter::reason_payload_type);
}

std::uint64_t rtp_media_stream::get_payload_type_count(std::uint8_t payload_type) const
{
    return impl->source_filter.get_payload_type_count(payload_type);
}

std::uint64_t rtp_media_stream::get_duplicate_count() const
{
    return impl->source_filter.get_count(rtp_source_filter::reason_duplicate);
}

std::uint64_t rtp_media_stream::get_far_jump_count() const
{
    return impl->source_filter.get_count(rtp_source_filter::reason_far_jump);
}

std::uint64_t rtp_media_stream::get_other_sender_count() const
{
    return impl->source_filter.get_count(rtp_source_filter::reason_other_sender);
}

std::uint64_t rtp_media_stream::get_dropped_count() const
{
    std::uint64_t total = 0;
    for (int r = 0; r < rtp_source_filter::REASON_COUNT; ++r)
        total += impl->source_filter.get_count(static_cast<rtp_source_filter::e_reason>(r));
    return total;
}

std::uint64_t rtp_media_stream::get_held_count() const { return impl->source_filter.get_held_count(); }

// Called between bind and attach; a false result makes create() close the socket and fail.
bool rtp_media_stream::start_environment() { return true; }

// Called before the socket closes, both in destroy() and when attach() fails.
void rtp_media_stream::stop_environment() {}

void rtp_media_stream::send_packet_to_environment(const media_packet* packet)
{
    if (packet == nullptr) return;
    const rtp_packet* rtp = packet->get_binded_rtp_packet();
    if (rtp == nullptr || !impl->created) return;
    // Receiving streams mostly have no remote: they learn so without the lock.
    if (!impl->has_remote_flag.load(std::memory_order_relaxed)) return;
    socket_address remote;
    {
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

std::uint32_t rtp_media_stream_impl::get_hot_addresses(const void** addresses, std::uint32_t capacity) const
{
    // This object's first line (its per-packet members), each line of what the filter reads
    // per packet, and the first lines of the stream (its bases and a derived class's first
    // members).
    constexpr std::uintptr_t LINE = 64;
    std::uint32_t count = 0;
    const auto add = [&](const void* at) {
        if (count < capacity) addresses[count++] = at;
    };
    add(this);
    const auto* begin = static_cast<const unsigned char*>(source_filter.hot_begin());
    const auto* end = static_cast<const unsigned char*>(source_filter.hot_end());
    for (const unsigned char* at = begin; at < end; at += LINE) add(at);
    const auto* object = reinterpret_cast<const unsigned char*>(&stream);
    for (std::uintptr_t line = 0; line < 4; ++line) add(object + line * LINE);
    return count;
}

void rtp_media_stream_impl::settings_changed(bool forget_source)
{
    scoped_lock guard(remote_lock);
    forget_requested = forget_requested || forget_source;
    settings_pending = true;
}

void rtp_media_stream_impl::apply_settings()
{
    scoped_lock guard(remote_lock);
    settings_pending = false;
    source_filter.set_remote(has_remote ? &remote : nullptr);
    source_filter.set_accepted_payload_types(accepted);
    if (forget_requested) source_filter.forget();
    forget_requested = false;
}

void rtp_media_stream_impl::datagram_received(const void* data, std::uint32_t length, const socket_address* from,
                                              std::uint64_t arrival_ms)
{
    if (settings_pending.load(std::memory_order_acquire)) apply_settings();
    if (from == nullptr) return;
    source_filter.offer(static_cast<const std::uint8_t*>(data), length, *from, arrival_ms, *this);
    if (failure) {
        const std::exception_ptr thrown = failure;
        failure = nullptr;
        std::rethrow_exception(thrown);
    }
}

void rtp_media_stream_impl::take(const rtp_packet& packet, const socket_address& from)
{
    try {
        stream.rtp_data_packet_received(&channel, &packet, &from);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // Counted once delivered, so whoever sees the count sees what the delivery did. One writer:
    // a plain read and write, no locked instruction to wait for the delivery's stores.
    received.store(received.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    if (callback.load(std::memory_order_acquire) == nullptr) return;
    try {
        notify();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
}

void rtp_media_stream_impl::notify()
{
    scoped_lock guard(callback_lock);
    // Cleared meanwhile: the setter held the lock, and the call is not made.
    if (const rtp_media_stream::packet_callback call = callback.load()) call(callback_context);
}
