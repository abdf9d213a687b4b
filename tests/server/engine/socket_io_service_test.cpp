#include "server/engine/socket_io_service.h"

#include <gtest/gtest.h>

#include "server/net/net_socket.h"
#include "tests/server/engine/recording_stream.h"

namespace {

// Tries to stop its own service from the delivery, which must not wait for itself.
class stopping_stream : public recording_stream {
public:
    stopping_stream(socket_io_service* owner) : recording_stream("stopper", nullptr), service(owner) {}
    ~stopping_stream() override { destroy(); }

protected:
    void rtp_data_packet_received(const rtp_channel* channel, const rtp_packet* packet,
                                  const socket_address* source) override
    {
        service->stop();
        recording_stream::rtp_data_packet_received(channel, packet, source);
    }

private:
    socket_io_service* service;
};

}  // namespace

TEST(socket_io_service, start_and_stop_are_idempotent)
{
    socket_io_service service;
    EXPECT_FALSE(service.is_running());
    service.stop();
    EXPECT_TRUE(service.start());
    EXPECT_TRUE(service.start());
    EXPECT_TRUE(service.is_running());
    service.stop();
    EXPECT_FALSE(service.is_running());
    service.stop();
    EXPECT_TRUE(service.start());
}

TEST(socket_io_service, datagrams_wait_in_the_socket_until_the_service_runs)
{
    socket_io_service service;
    recording_stream stream("late", nullptr);
    const socket_address local = loopback_address();
    ASSERT_TRUE(stream.set_local_address(&local));
    ASSERT_TRUE(stream.create(&service));
    net_socket peer;
    ASSERT_TRUE(peer.bind(&local));
    const socket_address target = stream.get_local_address();
    for (std::uint16_t s = 1; s <= 3; ++s) {
        const std::vector<std::uint8_t> bytes = rtp_bytes(s, 0, {0xff});
        ASSERT_EQ(peer.send_to(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &target), bytes.size());
    }
    EXPECT_EQ(stream.get_received_count(), 0u);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(stream.wait_for_packets(3));
    const std::vector<recording_stream::seen> seen = stream.packets();
    EXPECT_EQ(seen[0].sequence, 1);
    EXPECT_EQ(seen[2].sequence, 3);
    stream.destroy();
    service.stop();
}

TEST(socket_io_service, one_thread_serves_several_streams)
{
    socket_io_service service;
    ASSERT_TRUE(service.start());
    const socket_address local = loopback_address();
    recording_stream a("a", nullptr);
    recording_stream b("b", nullptr);
    ASSERT_TRUE(a.set_local_address(&local));
    ASSERT_TRUE(b.set_local_address(&local));
    ASSERT_TRUE(a.create(&service));
    ASSERT_TRUE(b.create(&service));
    net_socket peer;
    ASSERT_TRUE(peer.bind(&local));
    const socket_address to_a = a.get_local_address();
    const socket_address to_b = b.get_local_address();
    for (std::uint16_t s = 0; s < 10; ++s) {
        const std::vector<std::uint8_t> bytes = rtp_bytes(s, 8, {0xd5, 0xd5});
        peer.send_to(bytes.data(), static_cast<std::uint32_t>(bytes.size()), s % 2 == 0 ? &to_a : &to_b);
    }
    ASSERT_TRUE(a.wait_for_packets(5));
    ASSERT_TRUE(b.wait_for_packets(5));
    for (const recording_stream::seen& p : a.packets()) EXPECT_EQ(p.sequence % 2, 0);
    for (const recording_stream::seen& p : b.packets()) EXPECT_EQ(p.sequence % 2, 1);
    a.destroy();
    b.destroy();
}

TEST(socket_io_service, stop_from_its_own_thread_does_nothing)
{
    socket_io_service service;
    ASSERT_TRUE(service.start());
    stopping_stream stream(&service);
    const socket_address local = loopback_address();
    ASSERT_TRUE(stream.set_local_address(&local));
    ASSERT_TRUE(stream.create(&service));
    net_socket peer;
    ASSERT_TRUE(peer.bind(&local));
    const socket_address target = stream.get_local_address();
    const std::vector<std::uint8_t> bytes = rtp_bytes(5, 0, {0xff});
    ASSERT_EQ(peer.send_to(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &target), bytes.size());
    ASSERT_TRUE(stream.wait_for_packets(1));
    EXPECT_TRUE(service.is_running());
    stream.destroy();
    service.stop();
    EXPECT_FALSE(service.is_running());
}
