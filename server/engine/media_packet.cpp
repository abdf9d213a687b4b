/*
 * Holds borrowed pointers describing one outgoing packet.
 */
#include "server/engine/media_packet.h"

media_packet::media_packet()
    : binded_media_format(nullptr), binded_audio_codec(nullptr), binded_rtp_packet(nullptr), data(nullptr),
      data_length(0)
{
}

media_packet::~media_packet() = default;

void media_packet::set_data(const void* bytes, std::uint32_t length)
{
    data = static_cast<const std::uint8_t*>(bytes);
    // Null bytes force the length to 0, whatever length was passed.
    data_length = bytes != nullptr ? length : 0;
}
