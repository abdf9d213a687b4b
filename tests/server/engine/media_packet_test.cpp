/*
 * Checks that a media packet starts with null bindings and no data, and that its setters keep the
 * very pointers they are given. The data is compared by address, so the packet refers to the
 * caller's bytes and makes no copy of them.
 */
#include "server/engine/media_packet.h"

#include <gtest/gtest.h>

#include "server/engine/audio_codec.h"
#include "server/engine/media_format.h"
#include "server/net/rtp_packet.h"

TEST(media_packet, starts_unbound_and_points_at_what_it_is_given)
{
    media_packet packet;
    EXPECT_EQ(packet.get_binded_media_format(), nullptr);
    EXPECT_EQ(packet.get_binded_audio_codec(), nullptr);
    EXPECT_EQ(packet.get_binded_rtp_packet(), nullptr);
    EXPECT_EQ(packet.get_data(), nullptr);
    EXPECT_EQ(packet.get_data_length(), 0u);

    // The packet holds just the address of this object, so it has to stay alive while it is bound.
    const rtp_packet rtp;
    const std::uint8_t bytes[3] = {1, 2, 3};
    packet.set_binded_media_format(media_format::from_payload_type(8));
    packet.set_binded_audio_codec(audio_codec::from_payload_type(8));
    packet.set_binded_rtp_packet(&rtp);
    packet.set_data(bytes, 3);
    EXPECT_EQ(packet.get_binded_media_format(), media_format::from_payload_type(8));
    EXPECT_EQ(packet.get_binded_audio_codec(), audio_codec::from_payload_type(8));
    EXPECT_EQ(packet.get_binded_rtp_packet(), &rtp);
    EXPECT_EQ(packet.get_data(), bytes);
    EXPECT_EQ(packet.get_data_length(), 3u);

    // No data has no length, whatever was claimed.
    packet.set_data(nullptr, 160);
    EXPECT_EQ(packet.get_data_length(), 0u);
}
