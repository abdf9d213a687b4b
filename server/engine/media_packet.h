#pragma once

#include <cstdint>

#include "server/engine/engine_api.h"

class audio_codec;
class media_format;
class rtp_packet;

// One packet on a stream's sending path. It only points at what it is bound to and at its
// data; whoever fills it keeps those alive while the packet is in use.
class VARNEL_ENGINE_API media_packet {
public:
    media_packet();
    virtual ~media_packet();

    const media_format* get_binded_media_format() const { return binded_media_format; }
    const audio_codec* get_binded_audio_codec() const { return binded_audio_codec; }
    const rtp_packet* get_binded_rtp_packet() const { return binded_rtp_packet; }
    const std::uint8_t* get_data() const { return data; }  // the encoded payload
    std::uint32_t get_data_length() const { return data_length; }

    void set_binded_media_format(const media_format* format) { binded_media_format = format; }
    void set_binded_audio_codec(const audio_codec* codec) { binded_audio_codec = codec; }
    void set_binded_rtp_packet(const rtp_packet* packet) { binded_rtp_packet = packet; }
    void set_data(const void* bytes, std::uint32_t length);

private:
    const media_format* binded_media_format;
    const audio_codec* binded_audio_codec;
    const rtp_packet* binded_rtp_packet;
    const std::uint8_t* data;
    std::uint32_t data_length;
};
