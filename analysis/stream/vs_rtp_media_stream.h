#pragma once

#include <atomic>
#include <cstdint>

#include "analysis/stream/memory_block_list.h"
#include "server/engine/rtp_media_stream.h"

class i_log;
class media_packet;
class socket_address;

// An RTP stream of the engine that records the audio it sends: every suitable outgoing
// packet is decoded with its own codec and copied into the host's buffers, then sent on
// unchanged. Lost packets are concealed by repeating the last chunk; a repeated number is not
// collected again.
class vs_rtp_media_stream : public rtp_media_stream {
public:
    // The sending path decodes into a stack buffer of this size, so it allocates nothing.
    static constexpr std::uint32_t DECODE_BUFFER_SIZE = 8192;

    vs_rtp_media_stream(const char* name, i_log* log);
    ~vs_rtp_media_stream() override;

    // False only when no record could be allocated for the buffer.
    bool start_collect(unsigned char* buffer, std::uint32_t capacity);
    bool add_collect(unsigned char* buffer, std::uint32_t capacity);
    void stop_collect(std::uint32_t index);
    std::uint32_t get_collected(std::uint32_t index);

    // Sends count identical RTP packets of encoded silence straight from the stream's
    // socket, sleep milliseconds apart; never collected.
    bool ping_remote(const socket_address& remote, std::uint32_t count, std::uint32_t sleep);

protected:
    void send_packet_to_environment(const media_packet* packet) override;

private:
    void collect(const media_packet* packet);

    memory_block_list collector;
    std::atomic<bool> sequence_started;     // cleared by host threads, read by the sender
    std::uint16_t last_sequence_number;     // the sending path's own
};
