#include "server/engine/rtp_media_stream.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "server/engine/socket_io_service.h"
#include "server/net/net_socket.h"
#include "tests/server/engine/recording_stream.h"
#include "tests/support/wait_until.h"

namespace {

std::uint64_t handled(const rtp_media_stream& stream)
{
    return stream.get_received_count() + stream.get_dropped_count() + stream.get_held_count();
}

std::vector<std::uint16_t> numbers_of(const recording_stream& stream)
{
    std::vector<std::uint16_t> numbers;
    for (const recording_stream::seen& p : stream.packets()) numbers.push_back(p.sequence);
    return numbers;
}

// A UDP datagram from a source address and port of its own choosing, through a raw socket:
// what a third party who can send from the caller's address but holds none of its ports does.
class forged_sender {
public:
    forged_sender() : fd(::socket(AF_INET, SOCK_RAW, IPPROTO_RAW)) {}
    ~forged_sender()
    {
        if (fd >= 0) ::close(fd);
    }
    bool usable() const { return fd >= 0; }

    bool send(std::uint16_t from_port, std::uint16_t to_port, const std::vector<std::uint8_t>& payload) const
    {
        std::vector<std::uint8_t> packet(28 + payload.size(), 0);
        const std::uint16_t total = static_cast<std::uint16_t>(packet.size());
        packet[0] = 0x45;  // IPv4, five words of header; the system fills in the checksum and id
        packet[2] = static_cast<std::uint8_t>(total >> 8);
        packet[3] = static_cast<std::uint8_t>(total & 0xFF);
        packet[8] = 64;  // time to live
        packet[9] = IPPROTO_UDP;
        const std::uint32_t loopback_address = htonl(INADDR_LOOPBACK);
        std::memcpy(&packet[12], &loopback_address, 4);
        std::memcpy(&packet[16], &loopback_address, 4);
        const std::uint16_t udp_length = static_cast<std::uint16_t>(8 + payload.size());
        const std::uint8_t udp[8] = {static_cast<std::uint8_t>(from_port >> 8), static_cast<std::uint8_t>(from_port & 0xFF),
                                     static_cast<std::uint8_t>(to_port >> 8),   static_cast<std::uint8_t>(to_port & 0xFF),
                                     static_cast<std::uint8_t>(udp_length >> 8), static_cast<std::uint8_t>(udp_length & 0xFF),
                                     0, 0};  // no UDP checksum, which IPv4 allows
        std::memcpy(&packet[20], udp, 8);
        std::memcpy(&packet[28], payload.data(), payload.size());
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = loopback_address;
        return ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) ==
               static_cast<ssize_t>(packet.size());
    }

private:
    int fd;
};

}  // namespace

// A sender on another address is never taken, however long it keeps to its sequence, and is
// counted as foreign. Linux routes all of 127.0.0.0/8 through loopback and reports the sender's own.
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

    constexpr std::uint16_t RUN = 6;
    ASSERT_TRUE(send_to_stream(caller, stream, rtp_bytes(100, 0, {0xff}, 0xa11ce)));
    ASSERT_TRUE(send_to_stream(caller, stream, rtp_bytes(101, 0, {0xff}, 0xa11ce)));
    for (std::uint16_t s = 1; s <= RUN; ++s) ASSERT_TRUE(send_to_stream(elsewhere, stream, rtp_bytes(s, 0, {0xff}, 0xb0b)));
    ASSERT_TRUE(wait_until([&] { return handled(stream) == 2u + RUN; }, std::chrono::seconds(10)));
    EXPECT_EQ(numbers_of(stream), (std::vector<std::uint16_t>{100, 101}));
    EXPECT_EQ(stream.get_foreign_count(), RUN);
    EXPECT_EQ(stream.get_dropped_count(), RUN);
    stream.destroy();
}

// A third party that forges the caller's address from a port nobody holds, keeping to its own
// sequence, is another sender at the caller's address: never taken while the caller sends.
TEST(rtp_media_stream_posix, a_forged_source_address_does_not_take_the_call)
{
    forged_sender forger;
    if (!forger.usable())
        GTEST_SKIP() << "forging a source address needs a raw socket, which needs root (CAP_NET_RAW): "
                     << std::strerror(errno);
    socket_io_service service;
    ASSERT_TRUE(service.start());
    recording_stream stream("forged", nullptr);
    ASSERT_TRUE(create_on_loopback(stream, service));
    net_socket caller;
    const socket_address local = loopback();
    ASSERT_TRUE(caller.bind(&local));
    // A port that was free a moment ago: bound and let go.
    std::uint16_t free_port = 0;
    {
        net_socket probe;
        ASSERT_TRUE(probe.bind(&local));
        free_port = probe.get_local_port();
    }

    for (std::uint16_t s = 1; s <= 3; ++s) ASSERT_TRUE(send_to_stream(caller, stream, rtp_bytes(s, 0, {0xff}, 0xa11ce)));
    ASSERT_TRUE(wait_until([&] { return handled(stream) == 3; }, std::chrono::seconds(10)));
    for (std::uint16_t s = 500; s < 506; ++s)
        ASSERT_TRUE(forger.send(free_port, stream.get_local_port(), rtp_bytes(s, 0, {0x7f}, 0xf0f0)));
    ASSERT_TRUE(wait_until([&] { return handled(stream) == 9; }, std::chrono::seconds(10)));
    for (std::uint16_t s = 4; s <= 5; ++s) ASSERT_TRUE(send_to_stream(caller, stream, rtp_bytes(s, 0, {0xff}, 0xa11ce)));
    ASSERT_TRUE(wait_until([&] { return handled(stream) == 11; }, std::chrono::seconds(10)));
    EXPECT_EQ(numbers_of(stream), (std::vector<std::uint16_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(stream.get_other_sender_count(), 6u);
    stream.destroy();
}
