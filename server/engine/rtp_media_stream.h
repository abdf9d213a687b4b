#pragma once

#include <cstdint>

#include "server/engine/engine_api.h"
#include "server/engine/i_rtp_channel_event_handler.h"
#include "server/engine/media_stream.h"
#include "server/net/socket_address.h"

class media_packet;
class net_socket;
class rtp_channel;
class rtp_media_stream_impl;
class rtp_packet;
class socket_io_service;

// A media stream on one UDP socket. create binds the socket and attaches the stream to an
// io service, whose thread reads every datagram arriving there and hands the RTP packets of
// the stream's one source to rtp_data_packet_received. Which packets those are, and why every
// other datagram is not, is the rule of rtp_source_filter: the first sender with two packets in
// sequence (address, port and SSRC; while a remote is set, only from the remote), both kept, and
// no other while it sends; RTCP and payload types the host does not accept are never taken; a sender
// that restarted at the same address is taken once the source has been silent for
// SOURCE_SILENCE_MS, with nothing of it lost, numbered on across the change. The counters
// below name each reason a datagram was not taken. What the stream sends goes through
// send_packet_to_environment, whose base form sends the packet's RTP bytes to the remote.
//
// The bases and the virtual operations, in their order, are those of the server's own engine,
// which modules built against it rely on: the io service reaches the stream through a member
// of its implementation, not through a base of the stream.
//
// Destruction: call destroy before deleting. It detaches the stream from its service and
// waits until no packet is being delivered to it, so a derived class whose overrides use
// its own members should call destroy first in its destructor; the base destructor's own
// destroy comes too late for those members.
class VARNEL_ENGINE_API rtp_media_stream : public media_stream, private i_rtp_channel_event_handler {
public:
    // How long the taken source must have sent nothing before another sender at its address
    // (a restart: a new SSRC or port) is taken. Longer than the pauses of a sender that goes on
    // sending (a burst sender's gaps are 100 to 200 ms); a restart loses nothing by it, since
    // its packets are held meanwhile.
    static constexpr std::uint32_t SOURCE_SILENCE_MS = 500;

    // Called on the io service's thread with the context given, right after each received
    // packet has gone through send_packet_to_environment (so after a collecting stream took
    // its audio): a host that waits for audio wakes its consumer from here (an event, a
    // condition variable) instead of looking every few milliseconds. Held packets released
    // together call it once each. It must not block.
    typedef void (*packet_callback)(void* context);

    rtp_media_stream(const char* name, i_log* log);
    ~rtp_media_stream() override;

    // The local address and port create binds. Until set, create binds the default local
    // address of its io service, or "0.0.0.0" port 0 (any) when the service has none. False
    // once created, or for a null or invalid address.
    bool set_local_address(const socket_address* local);
    // Whether create binds an IPv6 address set here for IPv4 traffic too; off until set. False
    // once created. A service's default address comes with a choice of its own.
    bool set_dual_stack(bool on);

    // Binds the socket, calls start_environment and attaches to the service; true when
    // ready. False for a null service, when already created, or when binding or
    // start_environment fails (then everything done is undone). Errors go to the own log.
    bool create(socket_io_service* io_service);
    // Undoes create: detaches (waiting out a delivery in progress on another thread),
    // calls stop_environment and closes the socket. Harmless when not created.
    void destroy();
    bool is_created() const;

    // The address and port actually bound; invalid and 0 while not created.
    socket_address get_local_address() const;
    std::uint16_t get_local_port() const;

    // Where the base sending path sends, and the only address a source is taken from while
    // set. Null or an invalid address clears it. Either way the next packet's source is taken.
    void set_remote_address(const socket_address* remote);
    bool has_remote_address() const;
    socket_address get_remote_address() const;  // invalid while not set

    // The payload types taken from the source, count types from types; none (null or 0) takes
    // every type, as the stream does until told. Packets of other types are counted by type
    // and never take the stream, so a host that records only some codecs says which here.
    // Applied from the next datagram on; any thread.
    void set_accepted_payload_types(const std::uint8_t* types, std::uint32_t count);

    // Null clears. Setting or clearing waits out a call in progress on another thread: once it
    // returns the old callback is not running and is not called again. Any thread, also from
    // within the callback. Costs one load per packet while unset.
    void set_packet_callback(packet_callback callback, void* context);

    // The host's push into the sending path: calls send_packet_to_environment. Null is ignored.
    // May run beside the io service's thread, not beside create or destroy.
    void send_packet(const media_packet* packet);

    // Counters for hosts and tests, readable from any thread: RTP packets handed to
    // rtp_data_packet_received, packets the base sending path put on the wire, and sequence
    // numbers of the source skipped over (packets that had not come when a later one did:
    // those a collector conceals).
    std::uint64_t get_received_count() const;
    std::uint64_t get_sent_count() const;
    std::uint64_t get_lost_count() const;
    // Datagrams not taken, each under one reason: from another address (or, with a remote set,
    // not from it); RTCP; not RTP; of a payload type not accepted (in all, and by type); a
    // number that came already; a lone packet numbered too far from the source; another port or
    // SSRC at the source's address that was never taken. get_dropped_count is their sum.
    std::uint64_t get_foreign_count() const;
    std::uint64_t get_rtcp_count() const;
    std::uint64_t get_malformed_count() const;
    std::uint64_t get_ignored_payload_type_count() const;
    std::uint64_t get_payload_type_count(std::uint8_t payload_type) const;
    std::uint64_t get_duplicate_count() const;
    std::uint64_t get_far_jump_count() const;
    std::uint64_t get_other_sender_count() const;
    std::uint64_t get_dropped_count() const;
    // Packets held now for a sender not yet taken (and a far packet waiting for its next):
    // delivered if it is taken, else counted above once dropped.
    std::uint64_t get_held_count() const;

private:
    // Called by create after the socket is bound, and by destroy before it is closed.
    virtual bool start_environment();
    virtual void stop_environment();

protected:
    // Every packet the stream sends out comes here; the base sends the bound RTP packet's
    // bytes to the remote peer when one is set and the stream is created, else drops it.
    virtual void send_packet_to_environment(const media_packet* packet);

    // The stream's RTP socket, never null; closed (every send gives 0) while not created.
    const net_socket* get_socket() const;

    // Binds the format and codec of the packet's payload type (none for an unknown type),
    // the packet and its payload into a media_packet and passes it to
    // send_packet_to_environment.
    void rtp_data_packet_received(const rtp_channel* channel, const rtp_packet* packet,
                                  const socket_address* source) override;

private:
    friend class rtp_media_stream_impl;  // delivers the io service's datagrams

    rtp_media_stream_impl* impl;
};
