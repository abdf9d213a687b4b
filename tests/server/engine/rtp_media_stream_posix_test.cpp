#include "server/engine/rtp_media_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "server/engine/rtp_source_filter.h"
#include "server/engine/socket_io_service.h"
#include "server/net/net_socket.h"
#include "tests/server/engine/recording_stream.h"
#include "tests/support/wait_until.h"

namespace {

// A sender on another address is never taken for a restart, however long it keeps to its
// sequence. Linux routes all of 127.0.0.0/8 through loopback and reports the sender's own.
TEST(rtp_media_stream_posix, a_sender_on_another_address_is_never_taken)
{
    socket_io_service service;
    ASSERT_TRUE(service.start());
    recording_stream stream("one", nullptr);
    ASSERT_TRUE(create_on_loopback(stream, service));
    net_socket caller;
    net_socket elsewhere;
    const socket_address first = loopback();
    const socket_address second = loopback("127.0.0.2");
    ASSERT_TRUE(caller.bind(&first));
    ASSERT_TRUE(elsewhere.bind(&second));

    ASSERT_TRUE(send_to_stream(caller, stream, rtp_bytes(100, 0, {0xff}, 0xa11ce)));
    constexpr std::uint16_t RUN = 2 * rtp_source_filter::RESTART_RUN;
    for (std::uint16_t s = 1; s <= RUN; ++s) ASSERT_TRUE(send_to_stream(elsewhere, stream, rtp_bytes(s, 0, {0xff}, 0xb0b)));
    ASSERT_TRUE(wait_until([&] { return stream.get_received_count() + stream.get_dropped_count() == 1u + RUN; },
                           std::chrono::seconds(10)));
    ASSERT_EQ(stream.packets().size(), 1u);
    EXPECT_EQ(stream.packets()[0].sequence, 100);
    EXPECT_EQ(stream.get_dropped_count(), RUN);
    stream.destroy();
}

}  // namespace
