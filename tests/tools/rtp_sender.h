/*
 * Builds RTP packets with predictable payloads, sends them over UDP, and computes the audio a
 * recorder should have stored for them. Both sides derive the payload from the sequence number
 * alone, so a test can send a number and later ask for its decoded bytes without keeping what was
 * sent. The payload type chosen at construction sets both the packet header and the decoder.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "server/engine/g711_alaw_codec.h"
#include "server/engine/g711_ulaw_codec.h"
#include "server/net/ip_address.h"
#include "server/net/net_socket.h"
#include "server/net/rtp_packet.h"
#include "server/net/socket_address.h"

// A peer that sends numbered RTP packets whose payload tells them apart.
class rtp_sender {
public:
    static constexpr std::uint32_t PAYLOAD = 160;  // 20 ms
    static constexpr std::uint32_t CHUNK = 320;    // its audio, decoded

    rtp_sender(std::uint16_t port, std::uint8_t payload_type, const char* host = "127.0.0.1")
        : payload_type(payload_type)
    {
        const ip_address ip(host);
        // Port 0 lets the system pick a free source port, so several senders can run at once.
        const socket_address local(&ip, 0);
        socket.bind(&local);
        target = socket_address(&ip, port);
    }
    static std::vector<std::uint8_t> payload_of(std::uint16_t s)
    {
        std::vector<std::uint8_t> payload(PAYLOAD);
        // The cast keeps the sum modulo 256: packet 900 starts at 180 (11700 mod 256) and packet
        // 901 at 193. Payloads repeat for sequence numbers 256 apart.
        for (std::uint32_t i = 0; i < PAYLOAD; ++i) payload[i] = static_cast<std::uint8_t>(s * 13 + i);
        return payload;
    }
    bool send(std::uint16_t s)
    {
        rtp_packet packet;
        const std::vector<std::uint8_t> payload = payload_of(s);
        packet.set_payload_type(payload_type);
        packet.set_sequence_number(s);
        packet.set_timestamp(s * PAYLOAD);
        packet.set_ssrc(ssrc);
        packet.set_payload(payload.data(), PAYLOAD);
        std::uint8_t bytes[512];
        const std::uint32_t length = packet.write_packet(bytes, sizeof bytes);
        return length != 0 && socket.send_to(bytes, length, &target) == length;
    }
    std::vector<unsigned char> chunk_of(std::uint16_t s) const
    {
        std::vector<unsigned char> pcm;
        for (std::uint8_t code : payload_of(s)) {
            const auto v = static_cast<std::uint16_t>(payload_type == 8 ? g711_alaw_codec::decode_sample(code)
                                                                        : g711_ulaw_codec::decode_sample(code));
            // Low byte first, as 16-bit WAV samples are stored, so 160 codes become 320 bytes.
            pcm.push_back(static_cast<unsigned char>(v & 0xFF));
            pcm.push_back(static_cast<unsigned char>(v >> 8));
        }
        return pcm;
    }

    net_socket socket;
    socket_address target;
    std::uint8_t payload_type;
    std::uint32_t ssrc = 0x1234abcd;
};

