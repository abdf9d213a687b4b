/*
 * Gives the RTP stream tests a stream subclass that copies what passes along its sending path, and
 * functions that build RTP bytes, bind a stream on loopback and send to it. Arriving packets and
 * packets pushed by the host both reach the overridden sending method, which stores a copy under a
 * lock, wakes waiting tests and then calls the base. Tests read the copies from their own thread.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "server/engine/media_packet.h"
#include "server/engine/rtp_media_stream.h"
#include "server/engine/socket_io_service.h"
#include "server/net/ip_address.h"
#include "server/net/net_socket.h"
#include "server/net/rtp_packet.h"
#include "server/net/socket_address.h"
#include "tests/support/loopback.h"
#include "tests/support/wait_until.h"

// A stream that remembers every packet on its sending path, then lets the base send it.
class recording_stream : public rtp_media_stream {
public:
    // The payload is copied so it can be read after the packet is gone; format and codec stay
    // pointers, compared by address.
    struct seen {
        std::uint16_t sequence;
        std::uint8_t payload_type;
        const media_format* format;
        const audio_codec* codec;
        std::vector<std::uint8_t> data;
    };

    // Passing false for start_ok makes start_environment refuse, and with it create().
    recording_stream(const char* name, i_log* log, bool start_ok = true)
        : rtp_media_stream(name, log), start_ok(start_ok)
    {
    }
    // Detach before the members the overrides use go away.
    ~recording_stream() override { destroy(); }

    // Returns a copy made under the lock, so a test can walk it while packets keep arriving.
    std::vector<seen> packets() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen_packets;
    }

    // Waits (generously) until at least count packets were seen.
    bool wait_for_packets(std::size_t count) const
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate also counts packets that came before the wait began; the result is false
        // if ten seconds pass without enough.
        return arrived.wait_for(guard, std::chrono::seconds(10), [&] { return seen_packets.size() >= count; });
    }

    const net_socket* socket() const { return get_socket(); }

    std::atomic<int> starts{0};
    std::atomic<int> stops{0};

private:
    bool start_environment() override
    {
        // Counted before the answer, so a refused start still shows as one attempt.
        ++starts;
        return start_ok;
    }
    void stop_environment() override { ++stops; }

protected:
    void send_packet_to_environment(const media_packet* packet) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            const rtp_packet* rtp = packet->get_binded_rtp_packet();
            // Without a bound RTP packet the record gets sequence 0 and payload type 255, which
            // RTP's seven-bit field cannot hold.
            seen_packets.push_back({rtp != nullptr ? rtp->get_sequence_number() : std::uint16_t{0},
                                    rtp != nullptr ? rtp->get_payload_type() : std::uint8_t{255},
                                    packet->get_binded_media_format(), packet->get_binded_audio_codec(),
                                    std::vector<std::uint8_t>(packet->get_data(),
                                                              packet->get_data() + packet->get_data_length())});
        }
        // The lock is released first, so a woken test can take it at once and the base's sending
        // does not run under it.
        arrived.notify_all();
        rtp_media_stream::send_packet_to_environment(packet);
    }

private:
    const bool start_ok;
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::vector<seen> seen_packets;
};

inline std::vector<std::uint8_t> rtp_bytes(std::uint16_t sequence, std::uint8_t payload_type,
                                           std::vector<std::uint8_t> payload, std::uint32_t ssrc = 0x5eed)
{
    rtp_packet packet;
    packet.set_sequence_number(sequence);
    packet.set_payload_type(payload_type);
    // The timestamp advances by 160 per sequence number: sequence 2 gives 320.
    packet.set_timestamp(160u * sequence);
    packet.set_ssrc(ssrc);
    packet.set_payload(payload.data(), static_cast<std::uint32_t>(payload.size()));
    // The length is read after the payload is set, since the buffer must hold header and payload.
    std::vector<std::uint8_t> bytes(packet.get_packet_length());
    packet.write_packet(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

// Binds the stream on 127.0.0.1 (any port) and attaches it to the service.
inline bool create_on_loopback(rtp_media_stream& stream, socket_io_service& service)
{
    const socket_address local = loopback();
    return stream.set_local_address(&local) && stream.create(&service);
}

// Sends one datagram from a peer socket to the stream's bound address; true when it all went.
inline bool send_to_stream(const net_socket& from, const rtp_media_stream& stream, const std::vector<std::uint8_t>& bytes)
{
    const socket_address target = stream.get_local_address();
    return from.send_to(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &target) == bytes.size();
}
