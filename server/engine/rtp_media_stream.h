#pragma once

#include <cstdint>

#include "server/engine/engine_api.h"
#include "server/engine/i_rtp_channel_event_handler.h"
#include "server/engine/i_socket_receiver.h"
#include "server/engine/media_stream.h"
#include "server/net/socket_address.h"

class media_packet;
class net_socket;
class rtp_channel;
class rtp_media_stream_impl;
class rtp_packet;
class socket_io_service;

// A media stream on one UDP socket. create binds the socket and attaches the stream to an
// io service, whose thread parses every datagram arriving there and hands the RTP packets
// to rtp_data_packet_received (malformed datagrams, and while a remote is set those from any
// other source, are dropped and counted). What the stream sends goes through
// send_packet_to_environment, whose base form sends the packet's RTP bytes to the remote.
//
// Destruction: call destroy before deleting. It detaches the stream from its service and
// waits until no packet is being delivered to it, so a derived class whose overrides use
// its own members should call destroy first in its destructor; the base destructor's own
// destroy comes too late for those members.
class VARNEL_ENGINE_API rtp_media_stream : public media_stream,
                                           private i_rtp_channel_event_handler,
                                           private i_socket_receiver {
public:
    rtp_media_stream(const char* name, i_log* log);
    ~rtp_media_stream() override;

    // The local address and port create binds; "0.0.0.0" port 0 (any) until set. False
    // once created, or for a null or invalid address.
    bool set_local_address(const socket_address* local);
    // Whether create binds an IPv6 address for IPv4 traffic too; off until set. False once created.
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

    // Where the base sending path sends, and the only source accepted while set. Null or an
    // invalid address clears it.
    void set_remote_address(const socket_address* remote);
    bool has_remote_address() const;
    socket_address get_remote_address() const;  // invalid while not set

    // The host's push into the sending path: calls send_packet_to_environment. Null is ignored.
    // May run beside the io service's thread, not beside create or destroy.
    void send_packet(const media_packet* packet);

    // Counters for hosts and tests: RTP packets handed to rtp_data_packet_received, datagrams
    // dropped on receipt (malformed or from a foreign source), packets the base sending
    // path put on the wire.
    std::uint64_t get_received_count() const;
    std::uint64_t get_dropped_count() const;
    std::uint64_t get_sent_count() const;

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
    // The io service's delivery of one datagram that arrived on this stream's socket.
    void datagram_received(const void* data, std::uint32_t length, const socket_address* source) override;
    // The service is going away with the stream still attached.
    void io_service_destroyed() override;

    rtp_media_stream_impl* impl;
};
