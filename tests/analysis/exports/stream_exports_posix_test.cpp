#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/analysis/exports/stream_exports_fixture.h"

namespace {

TEST_F(stream_exports, create_destroys_the_stream_when_the_engine_cannot_create_it)
{
    // An io service made while no descriptor was left cannot take streams. Only its
    // construction runs short of descriptors, not the code under test (the sanitizers'
    // own checks need descriptors too).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest_free = dup(0);
    ASSERT_GE(lowest_free, 0);
    close(lowest_free);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::unique_ptr<socket_io_service> broken;
    {
        installed_log silent(nullptr, 0);  // its own error message would need descriptors as well
        broken = std::make_unique<socket_io_service>();
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_EQ(create_voxsift_stream("call-1", broken.get()), nullptr);
    const std::vector<std::string> errors = log.errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "voxsift_engine.create_voxsift_stream -- voxsift_media_stream.create() failed");
    EXPECT_TRUE(log.texts(capturing_log::kind_write).empty()) << "no trace of a stream that was not made";
}

TEST_F(ping_over_loopback, count_70000_with_sleep_0_sends_exactly_70000_packets)
{
    constexpr std::uint32_t COUNT = 70000;
    set_outgoing(pinger.get(), 0);
    // Room for the whole burst if the system allows it (as root it does), so that nothing
    // has to be dropped even if the counting thread falls behind.
    const int wanted = 256 * 1024 * 1024;
    const auto fd = static_cast<int>(peer.native_handle());
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
    int granted = 0;
    socklen_t size = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &size);

    // The counter goes on until all came or, once the ping has returned, the queue stays
    // empty: a pause of the sending thread, however long, ends nothing.
    std::uint32_t received = 0;
    std::atomic<bool> pinged{false};
    std::thread counter([&] {
        std::uint8_t datagram[2048];
        while (received < COUNT) {
            const bool done = pinged.load();
            const std::uint32_t length = peer.receive_from(datagram, sizeof datagram, nullptr, 1000);
            if (length == 172) {
                ++received;
            } else if (length != 0 || done) {
                break;
            }
        }
    });
    {
        installed_log quiet(&log, 5);  // the stream's messages only: one trace per send
        log.clear();
        EXPECT_EQ(voxsift_stream_ping_remote(pinger.get(), "127.0.0.1", peer.get_local_port(), COUNT, 0), 1);
    }
    pinged = true;
    counter.join();

    // The sender's side is exact whatever the kernel does: COUNT full sends, none short.
    EXPECT_EQ(log.texts(capturing_log::kind_write).size(), COUNT + 1);
    EXPECT_TRUE(log.texts(capturing_log::kind_warning).empty());
    // A UDP receiver may lose datagrams when its queue overflows; with a queue that holds
    // the whole burst (about 1 KiB of accounting per small datagram) none is lost.
    if (granted >= static_cast<int>(COUNT) * 2048) {
        EXPECT_EQ(received, COUNT);
    } else {
        EXPECT_LE(received, COUNT);
        EXPECT_GT(received, 0u);
        std::printf("receive queue of %d bytes: %u of %u datagrams counted at the receiver\n", granted, received, COUNT);
    }
}

}  // namespace
