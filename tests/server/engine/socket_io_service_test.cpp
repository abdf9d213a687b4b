/*
 * Runs a socket_io_service against real loopback sockets and checks what its thread delivers, in
 * what order and to whom. In most tests a plain net_socket peer sends RTP packets, the service's
 * thread reads them from a stream's socket, and recording_stream keeps them until the test thread
 * asks through wait_for_packets and packets. The stream subclasses below misbehave from inside a
 * delivery, while counting_receiver takes raw datagrams with no stream involved. Streams are
 * declared after their service, so they are destroyed first, even when an ASSERT leaves a test
 * early.
 */
#include "server/engine/socket_io_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/engine/i_socket_receiver.h"
#include "server/net/net_socket.h"
#include "server/net/socket_address.h"
#include "tests/support/capturing_log.h"
#include "tests/support/loopback.h"
#include "tests/support/wait_until.h"
#include "tests/server/engine/recording_stream.h"

namespace {

// Tries to stop its own service from the delivery, which must not wait for itself.
class stopping_stream : public recording_stream {
public:
    stopping_stream(socket_io_service* owner) : recording_stream("stopper", nullptr), service(owner) {}
    // Destroys while the override and the service pointer still exist; once this destructor has
    // finished, a delivery on the service's thread would no longer reach the derived class.
    ~stopping_stream() override { destroy(); }

protected:
    void rtp_data_packet_received(const rtp_channel* channel, const rtp_packet* packet,
                                  const socket_address* source) override
    {
        // Comes before the recording on purpose: were stop() to wait for the thread it is called
        // on, the packet would never be recorded and the test's wait would fail.
        service->stop();
        recording_stream::rtp_data_packet_received(channel, packet, source);
    }

private:
    // Not owned; has to outlive the stream.
    socket_io_service* service;
};

// Throws out of the delivery of its first packet.
class throwing_stream : public recording_stream {
public:
    throwing_stream() : recording_stream("thrower", nullptr) {}
    ~throwing_stream() override { destroy(); }

protected:
    void send_packet_to_environment(const media_packet* packet) override
    {
        recording_stream::send_packet_to_environment(packet);
        // The packet is already recorded, so the size is 1 only for the first one; the second
        // makes it 2 and passes without a throw.
        if (packets().size() == 1) throw std::runtime_error("handler trouble");
    }
};

// Destroys itself from the delivery of its first packet, on the service's thread.
class self_destroying_stream : public recording_stream {
public:
    self_destroying_stream() : recording_stream("self", nullptr) {}
    ~self_destroying_stream() override { destroy(); }

protected:
    void send_packet_to_environment(const media_packet* packet) override
    {
        recording_stream::send_packet_to_environment(packet);
        // Recording comes first so the packet still counts. The destructor calls destroy() again
        // later, so a repeated call has to be harmless.
        destroy();
    }
};

// Any receiver will do, not only a stream: it keeps the sizes of what arrives and the cut-off.
class counting_receiver : public i_socket_receiver {
public:
    void datagram_received(const void* /*data*/, std::uint32_t length, const socket_address* source,
                           std::uint64_t arrival_ms) override
    {
        if (source != nullptr) lengths.push_back(length);
        arrivals.push_back(arrival_ms);
        // Raised last: a test thread that sees the new count knows that both vectors already hold
        // this datagram.
        ++deliveries;
    }
    void io_service_destroyed() override { ++cut_offs; }

    std::vector<std::uint32_t> lengths;  // the service's thread only, read after it stopped
    std::vector<std::uint64_t> arrivals;
    std::atomic<int> deliveries{0};
    // A plain int is enough, since the test reads it only after the service has stopped or is
    // gone.
    int cut_offs = 0;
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
    // A stopped service can start again. It is left running here, so its destructor has to deal
    // with a live thread.
    EXPECT_TRUE(service.start());
}

TEST(socket_io_service, datagrams_wait_in_the_socket_until_the_service_runs)
{
    socket_io_service service;
    recording_stream stream("late", nullptr);
    ASSERT_TRUE(create_on_loopback(stream, service));
    net_socket peer;
    const socket_address local = loopback();
    ASSERT_TRUE(peer.bind(&local));
    for (std::uint16_t s = 1; s <= 3; ++s) ASSERT_TRUE(send_to_stream(peer, stream, rtp_bytes(s, 0, {0xff})));
    // Nothing can have been read yet, because no thread runs, so this check needs no wait.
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
    recording_stream a("a", nullptr);
    recording_stream b("b", nullptr);
    ASSERT_TRUE(create_on_loopback(a, service));
    ASSERT_TRUE(create_on_loopback(b, service));
    net_socket peer;
    const socket_address local = loopback();
    ASSERT_TRUE(peer.bind(&local));
    // Each stream its own numbers: 0 to 4 for a, 100 to 104 for b, sent in turn.
    for (std::uint16_t s = 0; s < 10; ++s)
        ASSERT_TRUE(send_to_stream(peer, s % 2 == 0 ? a : b, rtp_bytes(static_cast<std::uint16_t>(s / 2 + (s % 2) * 100), 8, {0xd5, 0xd5})));
    ASSERT_TRUE(a.wait_for_packets(5));
    ASSERT_TRUE(b.wait_for_packets(5));
    // The last two sends show the split: s = 8 gives a the number 4, s = 9 gives b 4 + 100 = 104.
    // A packet handed to the wrong stream therefore fails one of these loops.
    for (const recording_stream::seen& p : a.packets()) EXPECT_LT(p.sequence, 100);
    for (const recording_stream::seen& p : b.packets()) EXPECT_GE(p.sequence, 100);
    a.destroy();
    b.destroy();
}

TEST(socket_io_service, stop_from_its_own_thread_does_nothing)
{
    socket_io_service service;
    ASSERT_TRUE(service.start());
    stopping_stream stream(&service);
    ASSERT_TRUE(create_on_loopback(stream, service));
    net_socket peer;
    const socket_address local = loopback();
    ASSERT_TRUE(peer.bind(&local));
    ASSERT_TRUE(send_to_stream(peer, stream, rtp_bytes(5, 0, {0xff})));
    // The stream holds a new source's first packet until a second one follows, so a single
    // datagram would not get through to packets().
    ASSERT_TRUE(send_to_stream(peer, stream, rtp_bytes(6, 0, {0xff})));
    ASSERT_TRUE(stream.wait_for_packets(1));
    // By now stop() has been called from inside a delivery, and the service still has to be
    // running; the same call from the test's thread below does end it.
    EXPECT_TRUE(service.is_running());
    stream.destroy();
    service.stop();
    EXPECT_FALSE(service.is_running());
}

TEST(socket_io_service, streams_come_and_go_from_several_threads_while_it_runs)
{
    socket_io_service service;
    ASSERT_TRUE(service.start());
    recording_stream steady("steady", nullptr);
    ASSERT_TRUE(create_on_loopback(steady, service));
    net_socket peer;
    const socket_address local = loopback();
    ASSERT_TRUE(peer.bind(&local));

    std::vector<std::thread> hosts;
    // Atomic because four threads raise it; 4 threads with 25 streams each make the 100 expected
    // below.
    std::atomic<int> created{0};
    for (int t = 0; t < 4; ++t) {
        hosts.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                recording_stream passing("passing", nullptr);
                if (create_on_loopback(passing, service)) ++created;
                // The result is ignored: the stream goes away at once, so its datagram may or may
                // not be read first. What matters is that neither the service nor the steady
                // stream suffers.
                send_to_stream(peer, passing, rtp_bytes(1, 0, {0xff}));
                passing.destroy();
            }
        });
    }
    // Not asserted, because leaving the test here would destroy threads that are still joinable,
    // which terminates the program. A failed send shows up later as a count that never reaches 50.
    for (std::uint16_t s = 0; s < 50; ++s) send_to_stream(peer, steady, rtp_bytes(s, 0, {0xff}));
    for (std::thread& host : hosts) host.join();
    EXPECT_EQ(created, 100);
    // The steady stream got its traffic throughout.
    EXPECT_TRUE(wait_until([&] { return steady.get_received_count() + steady.get_dropped_count() >= 50; }, std::chrono::seconds(10)));
    // The wait above also accepts dropped packets, so that a drop ends it without the full
    // timeout; this line tells the cases apart: 50 and 0 passes, 49 and 1 does not.
    EXPECT_EQ(steady.get_dropped_count(), 0u);
    steady.destroy();
}

TEST(socket_io_service, a_throwing_handler_is_reported_and_the_thread_goes_on)
{
    // Log and installer come before the service, so both are still there until its thread has
    // ended.
    capturing_log log;
    installed_log installed(&log, 3);
    socket_io_service service;
    ASSERT_TRUE(service.start());
    throwing_stream stream;
    ASSERT_TRUE(create_on_loopback(stream, service));
    net_socket peer;
    const socket_address local = loopback();
    ASSERT_TRUE(peer.bind(&local));
    ASSERT_TRUE(send_to_stream(peer, stream, rtp_bytes(1, 0, {0xff})));
    ASSERT_TRUE(send_to_stream(peer, stream, rtp_bytes(2, 0, {0xff})));
    ASSERT_TRUE(stream.wait_for_packets(2));
    EXPECT_EQ(stream.packets()[1].sequence, 2);
    // The second datagram released both packets; the first one's failure is reported once both
    // were delivered.
    EXPECT_TRUE(wait_until([&] { return !log.errors().empty(); }, std::chrono::seconds(10)));
    // Compares the whole list, so the failure has to be reported exactly once and the second
    // packet must add nothing.
    EXPECT_EQ(log.errors(), std::vector<std::string>{"socket_io_service.run -- packet handler failed"});
    stream.destroy();
}

TEST(socket_io_service, serves_any_receiver_on_the_socket_it_was_attached_with)
{
    net_socket socket;
    const socket_address local = loopback();
    ASSERT_TRUE(socket.bind(&local));
    const socket_address target = socket.get_local_address();
    net_socket sender;
    ASSERT_TRUE(sender.bind(&local));

    // Both receivers and the socket live outside the inner block, so they outlast the service and
    // can be examined after its destructor.
    counting_receiver receiver;
    counting_receiver never_attached;
    {
        socket_io_service service;
        EXPECT_FALSE(service.attach(nullptr, &socket));
        EXPECT_FALSE(service.attach(&receiver, nullptr));
        ASSERT_TRUE(service.attach(&receiver, &socket));
        EXPECT_TRUE(service.attach(&receiver, &socket)) << "a second attach changes nothing";
        // Detaching a receiver the service does not know must neither disturb the attached one nor
        // call the stranger, whose counters are checked at the end.
        service.detach(&never_attached);
        ASSERT_TRUE(service.start());
        const unsigned char bytes[5] = {1, 2, 3, 4, 5};
        for (std::uint32_t length : {1u, 5u}) ASSERT_EQ(sender.send_to(bytes, length, &target), length);
        EXPECT_TRUE(wait_until([&] { return receiver.deliveries == 2; }, std::chrono::seconds(10)));
        // The vectors have no lock, so the thread must have ended before they are read.
        service.stop();
        EXPECT_EQ(receiver.lengths, (std::vector<std::uint32_t>{1, 5})) << "each datagram once, in order";
        ASSERT_EQ(receiver.arrivals.size(), 2u);
        EXPECT_LE(receiver.arrivals[0], receiver.arrivals[1]) << "arrival times never go back";
        // Stopping alone does not cut a receiver off; the service could be started again with it
        // still attached.
        EXPECT_EQ(receiver.cut_offs, 0);
    }
    EXPECT_EQ(receiver.cut_offs, 1) << "still attached when the service went";
    EXPECT_EQ(never_attached.cut_offs, 0);
    EXPECT_EQ(never_attached.deliveries, 0);
}

TEST(socket_io_service, a_handler_may_destroy_its_own_stream_while_its_datagrams_keep_coming)
{
    socket_io_service service;
    self_destroying_stream doomed;
    recording_stream other("other", nullptr);
    ASSERT_TRUE(create_on_loopback(doomed, service));
    ASSERT_TRUE(create_on_loopback(other, service));
    net_socket peer;
    const socket_address local = loopback();
    ASSERT_TRUE(peer.bind(&local));
    // Queued before the thread runs, so one read finds them all behind the first.
    for (std::uint16_t s = 1; s <= 20; ++s) ASSERT_TRUE(send_to_stream(peer, doomed, rtp_bytes(s, 0, {0xff})));
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(wait_until([&] { return !doomed.is_created(); }, std::chrono::seconds(10)));
    // Shows that the thread survived the destruction. These deliveries also give it time to
    // mishandle the rest of doomed's queue before the count below.
    for (std::uint16_t s = 1; s <= 3; ++s) ASSERT_TRUE(send_to_stream(peer, other, rtp_bytes(s, 0, {0xff})));
    ASSERT_TRUE(other.wait_for_packets(3));
    // The two the source rule released together: the held one, then the one that took it.
    EXPECT_EQ(doomed.packets().size(), 2u) << "nothing was delivered once it had destroyed itself";
    other.destroy();
    service.stop();
}

TEST(socket_io_service, every_datagram_of_a_long_queue_arrives_in_order)
{
    socket_io_service service;
    recording_stream stream("queue", nullptr);
    ASSERT_TRUE(create_on_loopback(stream, service));
    net_socket peer;
    const socket_address local = loopback();
    ASSERT_TRUE(peer.bind(&local));
    // More than the thread reads from one socket in a turn.
    constexpr std::uint16_t COUNT = 300;
    for (std::uint16_t s = 1; s <= COUNT; ++s) ASSERT_TRUE(send_to_stream(peer, stream, rtp_bytes(s, 0, {0xff})));
    // Nobody reads before this point, so the socket's receive buffer has to hold all 300
    // datagrams.
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(stream.wait_for_packets(COUNT));
    const std::vector<recording_stream::seen> seen = stream.packets();
    // Numbers start at 1 and indexes at 0: seen[0] is 1 and seen[299] is 300. A swap where one
    // read ends and the next begins would show here.
    for (std::uint16_t i = 0; i < COUNT; ++i) EXPECT_EQ(seen[i].sequence, i + 1);
    stream.destroy();
    service.stop();
}

TEST(socket_io_service, each_of_many_streams_gets_its_own_datagrams)
{
    socket_io_service service;
    ASSERT_TRUE(service.start());
    constexpr int STREAMS = 200;
    // Pointers keep each stream at a fixed address while the vector grows, which matters because
    // the service is already delivering to them.
    std::vector<std::unique_ptr<recording_stream>> streams;
    for (int i = 0; i < STREAMS; ++i) {
        streams.push_back(std::make_unique<recording_stream>("many", nullptr));
        ASSERT_TRUE(create_on_loopback(*streams.back(), service));
    }
    net_socket peer;
    const socket_address local = loopback();
    ASSERT_TRUE(peer.bind(&local));
    // One packet per stream and round, so traffic for all the sockets is interleaved instead of
    // arriving stream by stream.
    for (std::uint16_t s = 0; s < 3; ++s) {
        for (int i = 0; i < STREAMS; ++i) {
            // Every stream has its own range: stream 7 gets 700 to 702. The largest number, 100 *
            // 199 + 2 = 19902, still fits in 16 bits.
            const auto number = static_cast<std::uint16_t>(100 * i + s);
            ASSERT_TRUE(send_to_stream(peer, *streams[i], rtp_bytes(number, 0, {0xff})));
        }
    }
    for (int i = 0; i < STREAMS; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(streams[i]->wait_for_packets(3));
        const std::vector<recording_stream::seen> seen = streams[i]->packets();
        // Has to be an ASSERT, since the loop below indexes three elements.
        ASSERT_EQ(seen.size(), 3u);
        for (std::uint16_t s = 0; s < 3; ++s) EXPECT_EQ(seen[s].sequence, 100 * i + s);
    }
    for (auto& stream : streams) stream->destroy();
}
