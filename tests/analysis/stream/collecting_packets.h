#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "server/engine/g711_ulaw_codec.h"
#include "server/engine/media_format.h"
#include "server/engine/media_packet.h"
#include "server/net/rtp_packet.h"

// Packets for a collecting stream, shared by its portable and platform tests.
inline constexpr std::uint32_t PAYLOAD = 160;  // 20 ms of mu-law
inline constexpr std::uint32_t CHUNK = 320;    // the same decoded
inline const char* const UNEXPECTED = "('call-1') rtp_media_stream.send_packet_to_environment -- unexpected sequence number";

// mu-law that counts its decodes, to see whether the sending path decoded at all.
class counting_codec : public g711_ulaw_codec {
public:
    std::uint32_t decode(const void* input, std::uint32_t input_bytes, void* output,
                         std::uint32_t output_capacity) const override
    {
        ++decodes;
        return g711_ulaw_codec::decode(input, input_bytes, output, output_capacity);
    }
    mutable std::atomic<int> decodes{0};
};

// The payload of packet s: codes that differ from packet to packet.
inline std::vector<std::uint8_t> payload_of(std::uint16_t s)
{
    std::vector<std::uint8_t> payload(PAYLOAD);
    for (std::uint32_t i = 0; i < PAYLOAD; ++i) payload[i] = static_cast<std::uint8_t>(s * 7 + i);
    return payload;
}

// What packet s decodes to, little-endian 16-bit samples.
inline std::vector<unsigned char> chunk_of(std::uint16_t s)
{
    std::vector<unsigned char> pcm;
    for (std::uint8_t code : payload_of(s)) {
        const auto sample = static_cast<std::uint16_t>(g711_ulaw_codec::decode_sample(code));
        pcm.push_back(static_cast<unsigned char>(sample & 0xFF));
        pcm.push_back(static_cast<unsigned char>(sample >> 8));
    }
    return pcm;
}

// One outgoing packet as the engine binds it.
struct outgoing {
    outgoing(std::uint16_t s, const media_format* format, const audio_codec* codec, bool with_rtp = true)
        : payload(payload_of(s))
    {
        rtp.set_sequence_number(s);
        rtp.set_payload_type(0);
        rtp.set_payload(payload.data(), PAYLOAD);
        packet.set_binded_media_format(format);
        packet.set_binded_audio_codec(codec);
        packet.set_binded_rtp_packet(with_rtp ? &rtp : nullptr);
        packet.set_data(payload.data(), PAYLOAD);
    }
    std::vector<std::uint8_t> payload;
    rtp_packet rtp;
    media_packet packet;
};

inline const media_format PCMU(media_type_audio, 1, 8000, 0);
