#include "server/engine/rtp_media_stream.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "server/engine/audio_codec.h"
#include "server/engine/i_socket_receiver.h"
#include "server/engine/media_format.h"
#include "server/engine/rtp_source_filter.h"
#include "server/engine/socket_io_service.h"
#include "server/net/net_socket.h"
#include "tests/server/engine/recording_stream.h"
#include "tests/support/capturing_log.h"
#include "tests/support/platform_facts.h"

namespace {

constexpr std::uint32_t WAIT_MS = 5000;

// Gives a test a running service, a bound stream and two peers on ports of their own, so one peer
// can act as a foreign source to the other.
class stream_on_loopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(create_on_loopback(stream, service));
        // Read after create(), because the port is chosen when the socket is bound.
        target = stream.get_local_address();
        const socket_address local = loopback();
        ASSERT_TRUE(peer.bind(&local));
        ASSERT_TRUE(other_peer.bind(&local));
    }
    void TearDown() override
    {
        // The stream lets go of the service while it is still running, and the service stops after
        // that.
        stream.destroy();
        service.stop();
    }

    // A failed ASSERT in here marks the test as failed but leaves just this helper; the calling
    // test goes on.
    void send_from(const net_socket& from, const std::vector<std::uint8_t>& bytes)
    {
        ASSERT_EQ(from.send_to(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &target), bytes.size());
    }

    // The order of these members matters: they are destroyed in reverse, so the stream goes before
    // the log it was given and the service it was attached to.
    socket_io_service service;
    capturing_log own_log;
    recording_stream stream{"rec", &own_log};
    socket_address target;
    net_socket peer;
    net_socket other_peer;
};

}  // namespace

TEST_F(stream_on_loopback, arriving_packets_carry_the_format_and_codec_of_their_payload_type)
{
    struct case_ {
        const char* name;
        std::uint8_t payload_type;
        const media_format* format;
        const audio_codec* codec;
    };
    const case_ cases[] = {
        {"pcmu", 0, media_format::from_payload_type(0), audio_codec::from_payload_type(0)},
        {"pcma", 8, media_format::from_payload_type(8), audio_codec::from_payload_type(8)},
        {"gsm is unknown here", 3, nullptr, nullptr},
        {"dynamic type", 96, nullptr, nullptr},
    };
    std::uint16_t sequence = 100;
    for (const case_& c : cases) {
        send_from(peer, rtp_bytes(sequence++, c.payload_type, std::vector<std::uint8_t>(160, c.payload_type)));
    }
    ASSERT_TRUE(stream.wait_for_packets(4));
    // Counted once each delivery is over.
    ASSERT_TRUE(wait_until([&] { return stream.get_received_count() == 4; }, std::chrono::seconds(10)));
    const std::vector<recording_stream::seen> seen = stream.packets();
    for (std::size_t i = 0; i < 4; ++i) {
        const case_& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(seen[i].sequence, 100 + i);
        EXPECT_EQ(seen[i].payload_type, c.payload_type);
        EXPECT_EQ(seen[i].format, c.format);
        EXPECT_EQ(seen[i].codec, c.codec);
        EXPECT_EQ(seen[i].data, std::vector<std::uint8_t>(160, c.payload_type));
    }
    EXPECT_EQ(stream.get_received_count(), 4u);
    EXPECT_EQ(stream.get_dropped_count(), 0u);
    // No remote: nothing goes back out.
    EXPECT_EQ(stream.get_sent_count(), 0u);
    EXPECT_TRUE(own_log.entries().empty());
}

TEST_F(stream_on_loopback, with_a_remote_set_other_sources_are_dropped_and_the_remote_gets_the_packet)
{
    const socket_address remote = peer.get_local_address();
    stream.set_remote_address(&remote);
    EXPECT_TRUE(stream.has_remote_address());
    EXPECT_EQ(stream.get_remote_address(), remote);

    send_from(other_peer, rtp_bytes(1, 0, {1, 2, 3}));
    // The remote's first packet is held until the second in sequence takes it as the source.
    const std::vector<std::uint8_t> accepted = rtp_bytes(2, 0, {4, 5, 6});
    send_from(peer, accepted);
    send_from(peer, rtp_bytes(3, 0, {4, 5, 6}));
    ASSERT_TRUE(stream.wait_for_packets(2));
    // One socket queue keeps the order: the foreign packet was handled before.
    EXPECT_EQ(stream.get_foreign_count(), 1u);
    EXPECT_EQ(stream.get_dropped_count(), 1u);
    ASSERT_EQ(stream.packets().size(), 2u);
    EXPECT_EQ(stream.packets()[0].sequence, 2);

    // The base sending path passes the packet on to the remote unchanged.
    std::vector<std::uint8_t> back(2048);
    socket_address from;
    const std::uint32_t length = peer.receive_from(back.data(), 2048, &from, WAIT_MS);
    back.resize(length);
    EXPECT_EQ(back, accepted);
    EXPECT_EQ(from, target);
    EXPECT_TRUE(wait_until([&] { return stream.get_sent_count() == 2; }, std::chrono::seconds(10)));

    // Cleared, every source is welcome again, taken as any after two packets in sequence.
    stream.set_remote_address(nullptr);
    EXPECT_FALSE(stream.has_remote_address());
    send_from(other_peer, rtp_bytes(3, 0, {7}));
    send_from(other_peer, rtp_bytes(4, 0, {8}));
    ASSERT_TRUE(stream.wait_for_packets(4));
    EXPECT_EQ(stream.packets()[2].sequence, 3);
    EXPECT_EQ(stream.packets()[3].sequence, 4);
}

namespace {

// What the packet callback saw: how many packets the stream had recorded at each call.
struct callback_log {
    explicit callback_log(recording_stream* watched) : stream(watched) {}
    recording_stream* stream;
    std::mutex lock;
    std::condition_variable called;
    std::vector<std::size_t> recorded_at_call;
    test_gate* gate = nullptr;  // when set, each call waits until it opens
    std::atomic<bool> entered{false};

    static void on_packet(void* context)
    {
        callback_log& log = *static_cast<callback_log*>(context);
        log.entered = true;
        if (log.gate != nullptr) log.gate->pass();
        std::lock_guard<std::mutex> guard(log.lock);
        log.recorded_at_call.push_back(log.stream->packets().size());
        log.called.notify_all();
    }
    bool wait_for_calls(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return called.wait_for(guard, std::chrono::seconds(10), [&] { return recorded_at_call.size() >= count; });
    }
    std::vector<std::size_t> calls()
    {
        std::lock_guard<std::mutex> guard(lock);
        return recorded_at_call;
    }
};

}  // namespace

// A host that waits for audio is woken from the io thread once each packet went through the
// sending path: every call finds the packet there already.
TEST_F(stream_on_loopback, the_packet_callback_comes_after_each_packet_went_through_the_sending_path)
{
    callback_log log(&stream);
    stream.set_packet_callback(&callback_log::on_packet, &log);
    for (std::uint16_t s = 1; s <= 3; ++s) send_from(peer, rtp_bytes(s, 0, {0xff}));
    ASSERT_TRUE(log.wait_for_calls(3));
    EXPECT_EQ(log.calls(), (std::vector<std::size_t>{1, 2, 3}));

    stream.set_packet_callback(nullptr, nullptr);
    send_from(peer, rtp_bytes(4, 0, {0xff}));
    ASSERT_TRUE(stream.wait_for_packets(4));
    stream.destroy();  // waits out the delivery of packet 4, callback and all
    EXPECT_EQ(log.calls().size(), 3u) << "cleared: not called again";
}

TEST_F(stream_on_loopback, clearing_the_packet_callback_waits_out_a_call_in_progress)
{
    test_gate gate;
    callback_log log(&stream);
    log.gate = &gate;
    stream.set_packet_callback(&callback_log::on_packet, &log);
    for (std::uint16_t s = 1; s <= 2; ++s) send_from(peer, rtp_bytes(s, 0, {0xff}));
    ASSERT_TRUE(wait_until([&] { return log.entered.load(); }, std::chrono::seconds(10)));
    std::atomic<bool> cleared{false};
    std::thread clearing([&] {
        stream.set_packet_callback(nullptr, nullptr);
        cleared = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(cleared.load()) << "the call is still running";
    gate.open();
    clearing.join();
    EXPECT_TRUE(cleared.load());
    // The second packet followed the first at once and may have been called for before the
    // clearing got its turn; once it returned, nothing is.
    const std::size_t calls = log.calls().size();
    send_from(peer, rtp_bytes(3, 0, {0xff}));
    ASSERT_TRUE(stream.wait_for_packets(3));
    stream.destroy();  // waits out the delivery of packet 3, callback and all
    EXPECT_EQ(log.calls().size(), calls) << "not called once the clearing returned";
}

TEST_F(stream_on_loopback, malformed_datagrams_are_dropped)
{
    struct case_ {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const case_ cases[] = {
        {"short", {0x80, 0x00, 0x00}},
        {"version 1", {0x40, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 9}},
        {"csrc list past the end", {0x8f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"extension past the end", {0x90, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9}},
        {"padding past the end", {0xa0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 200}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        send_from(peer, c.bytes);
    }
    send_from(peer, rtp_bytes(77, 8, {0xd5}));
    send_from(peer, rtp_bytes(78, 8, {0xd5}));
    ASSERT_TRUE(stream.wait_for_packets(2));
    ASSERT_TRUE(wait_until([&] { return stream.get_received_count() == 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(stream.get_malformed_count(), std::size(cases));
    EXPECT_EQ(stream.get_dropped_count(), std::size(cases));
    EXPECT_EQ(stream.get_received_count(), 2u);
    ASSERT_EQ(stream.packets().size(), 2u);
    EXPECT_EQ(stream.packets()[0].sequence, 77);
}

// Packets pushed by the host take the same sending path as arriving ones, but on the test's own
// thread, so the sent count is checked right after the call without waiting.
TEST_F(stream_on_loopback, host_push_sends_the_rtp_bytes_to_the_remote)
{
    rtp_packet rtp;
    rtp.set_sequence_number(9);
    rtp.set_ssrc(0xabc);
    const std::vector<std::uint8_t> payload(160, 0xff);
    rtp.set_payload(payload.data(), 160);
    std::vector<std::uint8_t> expected(rtp.get_packet_length());
    rtp.write_packet(expected.data(), static_cast<std::uint32_t>(expected.size()));

    media_packet packet;
    packet.set_binded_rtp_packet(&rtp);
    packet.set_binded_media_format(media_format::from_payload_type(0));
    packet.set_data(rtp.get_payload(), rtp.get_payload_length());

    stream.send_packet(&packet);  // no remote yet: nothing sent
    // The null packet has to be stopped before the override, which dereferences its argument. That
    // is why four pushes leave three records.
    stream.send_packet(nullptr);
    EXPECT_EQ(stream.get_sent_count(), 0u);

    const socket_address remote = peer.get_local_address();
    stream.set_remote_address(&remote);
    // Its data is null with length 0, which the override records as an empty payload.
    media_packet bare;  // nothing bound: nothing to send
    stream.send_packet(&bare);
    stream.send_packet(&packet);
    EXPECT_EQ(stream.get_sent_count(), 1u);
    ASSERT_EQ(stream.packets().size(), 3u);  // every push went through the override

    std::vector<std::uint8_t> received(2048);
    const std::uint32_t length = peer.receive_from(received.data(), 2048, nullptr, WAIT_MS);
    received.resize(length);
    EXPECT_EQ(received, expected);
    // Only the one packet arrived.
    EXPECT_EQ(peer.receive_from(received.data(), 2048, nullptr, 0), 0u);
}

// Takes create() through a null service, a second call, an address in use and a refused start.
// Each leaves one message in the stream's own log, while the socket's bind error goes to the
// general log.
TEST(rtp_media_stream, create_failures_are_reported_to_the_own_log)
{
    capturing_log general;
    installed_log installed(&general, 7);
    capturing_log own;
    socket_io_service service;

    recording_stream first("first", &own);
    EXPECT_FALSE(first.create(nullptr));
    ASSERT_TRUE(first.create(&service));
    EXPECT_FALSE(first.create(&service));
    // The refused second call must leave the first creation in force.
    EXPECT_TRUE(first.is_created());

    recording_stream clash("clash", &own);
    // The first stream still holds this address, so binding the second one to it has to fail.
    const socket_address taken = first.get_local_address();
    ASSERT_TRUE(clash.set_local_address(&taken));
    EXPECT_FALSE(clash.create(&service));
    EXPECT_FALSE(clash.is_created());
    EXPECT_EQ(clash.get_local_port(), 0);

    recording_stream refusing("refusing", &own, false);
    EXPECT_FALSE(refusing.create(&service));
    // The start was tried once and failed, so no stop may follow, and the socket must not stay
    // open.
    EXPECT_EQ(refusing.starts, 1);
    EXPECT_EQ(refusing.stops, 0);
    EXPECT_FALSE(refusing.socket()->is_open());

    // Compared as a whole list, so the order of the calls above, the exact texts and the absence
    // of further messages are checked together.
    const std::vector<std::string> expected = {
        "('first') rtp_media_stream.create -- invalid io service",
        "('first') rtp_media_stream.create -- already created",
        "('clash') rtp_media_stream.create -- net_socket.bind(" + taken.to_string() + ") failed",
        "('refusing') rtp_media_stream.create -- start_environment() failed",
    };
    EXPECT_EQ(own.errors(), expected);
    // The port and the error number are filled in at run time, since the port is picked by the
    // system and the number depends on the platform.
    const std::vector<std::string> general_expected = {
        "net_socket.bind -- bind() to " + taken.to_string() + " failed. error = " + std::to_string(address_in_use_error()) + ".",
    };
    EXPECT_EQ(general.errors(), general_expected);
}

TEST(rtp_media_stream, own_messages_need_the_media_flag)
{
    struct case_ {
        const char* name;
        std::uint32_t flags;
        std::size_t messages;
    };
    // An own message needs both bit 1 and bit 4 of the flags: 5 is 1 + 4 and passes, 3 lacks bit 4
    // and 6 lacks bit 1.
    const case_ cases[] = {{"general only", 3, 0}, {"media", 5, 1}, {"disabled", 6, 0}, {"all", 7, 1}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        capturing_log general;
        installed_log installed(&general, c.flags);
        capturing_log own;
        rtp_media_stream stream("s", &own);
        EXPECT_FALSE(stream.create(nullptr));
        EXPECT_EQ(own.size(), c.messages);
        EXPECT_EQ(general.size(), 0u);
    }
    // With neither a general nor an own log there is nowhere to report, and create() must still
    // just return false.
    installed_log installed(nullptr, 7);
    rtp_media_stream silent("s", nullptr);
    EXPECT_FALSE(silent.create(nullptr));
}

// Walks one stream through refused addresses, create, destroy and a second create, with the starts
// and stops counters showing when the environment hooks ran. The service is never started here, as
// create() does not need it running.
TEST(rtp_media_stream, lifecycle)
{
    socket_io_service service;
    recording_stream stream("life", nullptr);
    EXPECT_STREQ(stream.get_name(), "life");
    EXPECT_FALSE(stream.is_created());
    EXPECT_EQ(stream.get_local_port(), 0);
    EXPECT_NE(stream.socket(), nullptr);
    EXPECT_FALSE(stream.socket()->is_open());

    const socket_address invalid = loopback("nowhere");
    EXPECT_FALSE(stream.set_local_address(&invalid));
    EXPECT_FALSE(stream.set_local_address(nullptr));
    const socket_address local = loopback();
    EXPECT_TRUE(stream.set_local_address(&local));

    ASSERT_TRUE(stream.create(&service));
    EXPECT_EQ(stream.starts, 1);
    EXPECT_NE(stream.get_local_port(), 0);
    EXPECT_EQ(stream.get_local_address().get_address(), ip_address("127.0.0.1"));
    // Even a valid address is refused while the stream is created.
    EXPECT_FALSE(stream.set_local_address(&local));

    stream.destroy();
    EXPECT_FALSE(stream.is_created());
    EXPECT_EQ(stream.stops, 1);
    EXPECT_EQ(stream.get_local_port(), 0);
    // A repeated destroy does nothing, so the stop hook is not called again.
    stream.destroy();
    EXPECT_EQ(stream.stops, 1);

    // A destroyed stream can be created anew, which runs the start hook a second time.
    ASSERT_TRUE(stream.create(&service));
    EXPECT_EQ(stream.starts, 2);
    EXPECT_TRUE(stream.is_created());

    rtp_media_stream unnamed(nullptr, nullptr);
    EXPECT_STREQ(unnamed.get_name(), "");
}

TEST(rtp_media_stream, default_local_address_is_any_ipv4)
{
    socket_io_service service;
    rtp_media_stream stream("any", nullptr);
    ASSERT_TRUE(stream.create(&service));
    EXPECT_TRUE(stream.get_local_address().get_address().is_any());
    EXPECT_TRUE(stream.get_local_address().get_address().is_ipv4());
    EXPECT_NE(stream.get_local_port(), 0);
    stream.destroy();
}

TEST(rtp_media_stream, destroying_streams_while_packets_arrive)
{
    socket_io_service service;
    ASSERT_TRUE(service.start());
    constexpr int STREAMS = 4;
    std::vector<std::unique_ptr<recording_stream>> streams;
    std::vector<socket_address> targets;
    for (int i = 0; i < STREAMS; ++i) {
        streams.push_back(std::make_unique<recording_stream>("busy", nullptr));
        ASSERT_TRUE(create_on_loopback(*streams.back(), service));
        targets.push_back(streams.back()->get_local_address());
    }
    const socket_address local = loopback();
    net_socket sender;
    ASSERT_TRUE(sender.bind(&local));
    std::atomic<bool> done{false};
    std::thread blaster([&] {
        for (int round = 0; round < 200000 && !done; ++round) {
            const std::vector<std::uint8_t> bytes =
                rtp_bytes(static_cast<std::uint16_t>(round), 0, std::vector<std::uint8_t>(160, 0xff));
            for (const socket_address& t : targets) sender.send_to(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &t);
        }
    });
    for (int i = 0; i < STREAMS; ++i) {
        EXPECT_TRUE(streams[i]->wait_for_packets(1));
        if (i == 1) {
            service.stop();
            ASSERT_TRUE(service.start());
        }
        streams[i]->destroy();
        const std::size_t after = streams[i]->packets().size();
        // Once destroy returns nothing more is delivered.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(streams[i]->packets().size(), after);
        streams[i].reset();
    }
    done = true;
    blaster.join();
    service.stop();
}

// The service goes out of scope while the stream is attached to it. The stream still counts as
// created, and destroy() must then manage without the service and run the stop hook once.
TEST(rtp_media_stream, a_service_destroyed_first_leaves_the_stream_harmless)
{
    recording_stream stream("orphan", nullptr);
    {
        socket_io_service service;
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(stream.create(&service));
    }
    EXPECT_TRUE(stream.is_created());
    stream.destroy();
    EXPECT_FALSE(stream.is_created());
    EXPECT_EQ(stream.stops, 1);
}

// Modules built against the server's engine rely on its layout: media_stream, then
// i_rtp_channel_event_handler, and no base the io service would need.
TEST(rtp_media_stream, has_the_engines_two_bases_and_no_other)
{
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_TRUE((std::is_base_of_v<media_stream, rtp_media_stream>));
    EXPECT_TRUE((std::is_base_of_v<i_rtp_channel_event_handler, rtp_media_stream>));
    EXPECT_FALSE((std::is_base_of_v<i_socket_receiver, rtp_media_stream>));
    // Past the first base: the second base's table pointer and the impl, nothing else.
    EXPECT_EQ(sizeof(rtp_media_stream), sizeof(media_stream) + sizeof(i_rtp_channel_event_handler) + sizeof(void*));
}

namespace {

// The senders of the source-rule cases: three ports of 127.0.0.1, the first the caller's.
enum e_sender { caller, neighbour, third };
enum e_datagram { rtp, rtcp, garbage };

struct rule_packet {
    e_sender from;
    std::uint32_t ssrc;
    std::uint16_t sequence;
    std::uint8_t payload_type = 0;
    e_datagram kind = rtp;
    // Sent once the stream has handled everything before and then heard nothing for a little
    // longer than SOURCE_SILENCE_MS.
    bool after_silence = false;
};

// A packet the stream passed on: its number then, and who sent it under which number.
struct passed {
    std::uint16_t sequence;
    e_sender from;
    std::uint16_t sent_as;
    bool operator==(const passed& o) const { return sequence == o.sequence && from == o.from && sent_as == o.sent_as; }
};

std::ostream& operator<<(std::ostream& out, const passed& p)
{
    return out << p.sequence << " (sender " << p.from << ", " << p.sent_as << ")";
}

struct rule_counts {
    std::uint64_t foreign, rtcp, malformed, payload_type_9, duplicate, far_jump, other_sender, held, lost;
    bool operator==(const rule_counts& o) const
    {
        return foreign == o.foreign && rtcp == o.rtcp && malformed == o.malformed && payload_type_9 == o.payload_type_9 &&
               duplicate == o.duplicate && far_jump == o.far_jump && other_sender == o.other_sender && held == o.held &&
               lost == o.lost;
    }
};

std::ostream& operator<<(std::ostream& out, const rule_counts& c)
{
    return out << "foreign " << c.foreign << ", rtcp " << c.rtcp << ", malformed " << c.malformed << ", type 9 "
               << c.payload_type_9 << ", duplicate " << c.duplicate << ", far jump " << c.far_jump
               << ", other sender " << c.other_sender << ", held " << c.held << ", lost " << c.lost;
}

rule_counts counts_of(const rtp_media_stream& stream)
{
    return {stream.get_foreign_count(),       stream.get_rtcp_count(),      stream.get_malformed_count(),
            stream.get_payload_type_count(9), stream.get_duplicate_count(), stream.get_far_jump_count(),
            stream.get_other_sender_count(),  stream.get_held_count(),      stream.get_lost_count()};
}

// Every datagram is taken, dropped or held, and counted as such once handled.
std::uint64_t handled(const rtp_media_stream& stream)
{
    return stream.get_received_count() + stream.get_dropped_count() + stream.get_held_count();
}

std::vector<std::uint8_t> datagram_of(const rule_packet& p)
{
    if (p.kind == garbage) return {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
    if (p.kind == rtcp) {
        // A sender report: version 2, type 200, six words after the first, the SSRC, NTP and
        // RTP times and the counts.
        std::vector<std::uint8_t> report = {0x80, 200, 0, 6, 0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) report[4 + i] = static_cast<std::uint8_t>(p.ssrc >> (24 - 8 * i));
        report.resize(28, 0);
        return report;
    }
    const std::vector<std::uint8_t> payload = {static_cast<std::uint8_t>(p.from), static_cast<std::uint8_t>(p.sequence >> 8),
                                               static_cast<std::uint8_t>(p.sequence & 0xFF)};
    return rtp_bytes(p.sequence, p.payload_type, payload, p.ssrc);
}

std::vector<passed> passed_by(const recording_stream& stream)
{
    std::vector<passed> out;
    for (const recording_stream::seen& p : stream.packets()) {
        if (p.data.size() != 3) continue;
        out.push_back({p.sequence, static_cast<e_sender>(p.data[0]), static_cast<std::uint16_t>(p.data[1] << 8 | p.data[2])});
    }
    return out;
}

std::vector<rule_packet> run_of(e_sender from, std::uint32_t ssrc, std::uint16_t first, std::uint16_t count)
{
    std::vector<rule_packet> run;
    for (std::uint16_t i = 0; i < count; ++i) run.push_back({from, ssrc, static_cast<std::uint16_t>(first + i)});
    return run;
}

std::vector<passed> caller_run(std::uint16_t first, std::uint16_t count)
{
    std::vector<passed> run;
    for (std::uint16_t i = 0; i < count; ++i) {
        const auto s = static_cast<std::uint16_t>(first + i);
        run.push_back({s, caller, s});
    }
    return run;
}

template <class T>
std::vector<T> joined(std::initializer_list<std::vector<T>> parts)
{
    std::vector<T> all;
    for (const std::vector<T>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

// Which packets a stream takes when several senders reach it, and why it drops each other
// datagram, over loopback as a call arrives. The stream accepts PCMU and PCMA, as the tool's do.
// (Another address on loopback is a POSIX case: Wine reports such a sender as 127.0.0.1.)
TEST(rtp_media_stream, takes_the_caller_and_counts_what_it_drops)
{
    static_assert(rtp_source_filter::MIN_SEQUENTIAL == 2 && rtp_source_filter::MAX_DROPOUT == 3000,
                  "the cases are written for runs of two and jumps beyond 3000");
    constexpr std::uint32_t A = 0xa11ce, B = 0xb0b, C = 0xc0ffee;
    struct case_ {
        const char* name;
        std::vector<rule_packet> packets;
        std::vector<passed> passed_on;
        rule_counts counts;
    };
    const case_ cases[] = {
        {"RTCP is never media, first or later",
         joined<rule_packet>({{{caller, A, 0, 0, rtcp}}, run_of(caller, A, 1, 2), {{neighbour, B, 0, 0, rtcp}},
                              run_of(caller, A, 3, 1)}),
         caller_run(1, 3), {0, 2, 0, 0, 0, 0, 0, 0, 0}},
        {"not RTP before the call", joined<rule_packet>({{{caller, A, 0, 0, garbage}}, run_of(caller, A, 1, 2)}),
         caller_run(1, 2), {0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"a stray packet first costs the call nothing",
         joined<rule_packet>({{{neighbour, B, 9000}}, run_of(caller, A, 1, 3)}), caller_run(1, 3),
         {0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"two senders interleaved at the start: the first in sequence is the call",
         {{caller, A, 1}, {neighbour, B, 500}, {caller, A, 2}, {neighbour, B, 501}, {caller, A, 3}}, caller_run(1, 3),
         {0, 0, 0, 0, 0, 0, 2, 0, 0}},
        {"a bursty neighbour at the caller's address",
         joined<rule_packet>({run_of(caller, A, 1, 2), run_of(neighbour, B, 100, 7), run_of(caller, A, 3, 2),
                              run_of(neighbour, B, 107, 7), run_of(caller, A, 5, 1)}),
         caller_run(1, 5), {0, 0, 0, 0, 0, 0, 14, 0, 0}},
        {"a third party in sequence at the caller's address",
         joined<rule_packet>({run_of(caller, A, 1, 3), run_of(third, C, 7000, 6), run_of(caller, A, 4, 2)}),
         caller_run(1, 5), {0, 0, 0, 0, 0, 0, 6, 0, 0}},
        {"another payload type never takes the call",
         {{neighbour, B, 1, 9}, {neighbour, B, 2, 9}, {neighbour, B, 3, 9}, {caller, A, 10}, {caller, A, 11},
          {caller, A, 12, 9}, {caller, A, 13, 8}},
         joined<passed>({caller_run(10, 2), caller_run(13, 1)}), {0, 0, 0, 4, 0, 0, 0, 0, 1}},
        {"duplicates are dropped",
         {{caller, A, 1}, {caller, A, 2}, {caller, A, 2}, {caller, A, 3}, {caller, A, 2}, {caller, A, 3}},
         caller_run(1, 3), {0, 0, 0, 0, 3, 0, 0, 0, 0}},
        {"a lone far jump is dropped",
         joined<rule_packet>({run_of(caller, A, 1, 3), {{caller, A, 5000}}, run_of(caller, A, 4, 2)}), caller_run(1, 5),
         {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"a far jump followed is taken, numbered on without a fill",
         joined<rule_packet>({run_of(caller, A, 1, 3), run_of(caller, A, 5000, 3)}),
         joined<passed>({caller_run(1, 3), {{4, caller, 5000}, {5, caller, 5001}, {6, caller, 5002}}}),
         {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a restart is held until the caller has been silent, and nothing of it is lost",
         joined<rule_packet>({run_of(caller, A, 1, 3), run_of(neighbour, B, 7000, 3),
                              {{neighbour, B, 7003, 0, rtp, true}, {neighbour, B, 7004}}}),
         joined<passed>({caller_run(1, 3),
                         {{4, neighbour, 7000}, {5, neighbour, 7001}, {6, neighbour, 7002}, {7, neighbour, 7003},
                          {8, neighbour, 7004}}}),
         {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a restart with a new SSRC on the caller's port, across the wrap",
         {{caller, A, 65534}, {caller, A, 65535}, {caller, B, 10, 0, rtp, true}, {caller, B, 11}},
         joined<passed>({caller_run(65534, 2), {{0, caller, 10}, {1, caller, 11}}}), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"the caller back before the silence ends keeps the call",
         joined<rule_packet>({run_of(caller, A, 1, 2), run_of(neighbour, B, 7000, 2), run_of(caller, A, 3, 1)}),
         caller_run(1, 3), {0, 0, 0, 0, 0, 0, 2, 0, 0}},
        {"a sender still waiting when the packets end is held",
         joined<rule_packet>({run_of(caller, A, 1, 2), run_of(neighbour, B, 7000, 2)}), caller_run(1, 2),
         {0, 0, 0, 0, 0, 0, 0, 2, 0}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        socket_io_service service;
        ASSERT_TRUE(service.start());
        recording_stream stream("rule", nullptr);
        const std::uint8_t g711[] = {0, 8};
        stream.set_accepted_payload_types(g711, 2);
        ASSERT_TRUE(create_on_loopback(stream, service));
        net_socket senders[3];
        const socket_address local = loopback();
        for (net_socket& sender : senders) ASSERT_TRUE(sender.bind(&local));
        std::uint64_t sent = 0;
        for (const rule_packet& p : c.packets) {
            if (p.after_silence) {
                ASSERT_TRUE(wait_until([&] { return handled(stream) == sent; }, std::chrono::seconds(10)));
                std::this_thread::sleep_for(std::chrono::milliseconds(rtp_media_stream::SOURCE_SILENCE_MS + 100));
            }
            ASSERT_TRUE(send_to_stream(senders[p.from], stream, datagram_of(p)));
            ++sent;
        }
        ASSERT_TRUE(wait_until([&] { return handled(stream) == sent; }, std::chrono::seconds(10)));
        EXPECT_EQ(passed_by(stream), c.passed_on);
        EXPECT_EQ(counts_of(stream), c.counts);
        stream.destroy();
    }
}

// The numbers skipped over are what a collector conceals: a late packet has had its place
// filled already, a repeated one takes none, and a sender reordered at the start loses nothing.
TEST(rtp_media_stream, counts_the_sequence_numbers_its_source_skipped)
{
    struct case_ {
        const char* name;
        std::vector<std::uint16_t> sent;
        std::uint64_t lost;
    };
    const case_ cases[] = {
        {"in order", {1, 2, 3}, 0},
        {"one lost", {1, 2, 4}, 1},
        {"three lost", {10, 11, 15}, 3},
        {"one reordered", {1, 2, 4, 3, 5}, 1},
        {"reordered before it was taken", {1, 3, 2, 4}, 0},
        {"repeated", {1, 1, 2}, 0},
        {"across the wrap", {65534, 65535, 1}, 1},
        {"far behind", {100, 50, 101}, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        socket_io_service service;
        ASSERT_TRUE(service.start());
        recording_stream stream("lossy", nullptr);
        ASSERT_TRUE(create_on_loopback(stream, service));
        net_socket sender;
        const socket_address local = loopback();
        ASSERT_TRUE(sender.bind(&local));
        for (std::uint16_t s : c.sent) ASSERT_TRUE(send_to_stream(sender, stream, rtp_bytes(s, 0, {0xff}, 0xa11ce)));
        ASSERT_TRUE(wait_until([&] { return handled(stream) == c.sent.size(); }, std::chrono::seconds(10)));
        EXPECT_EQ(stream.get_lost_count(), c.lost);
        stream.destroy();
    }
}

TEST(rtp_media_stream, binds_the_default_address_of_its_service_unless_given_one)
{
    socket_io_service service;
    socket_address got;
    // Starts as the opposite of the value set below, so a getter that left it untouched would be
    // noticed.
    bool dual_stack = true;
    EXPECT_FALSE(service.get_default_local_address(got, dual_stack));
    const socket_address local = loopback();
    service.set_default_local_address(&local, false);
    ASSERT_TRUE(service.get_default_local_address(got, dual_stack));
    EXPECT_EQ(got, local);
    EXPECT_FALSE(dual_stack);

    rtp_media_stream taking("taking", nullptr);
    ASSERT_TRUE(taking.create(&service));
    EXPECT_EQ(taking.get_local_address().get_address(), ip_address("127.0.0.1"));
    rtp_media_stream own("own", nullptr);
    const socket_address any = loopback("0.0.0.0");
    ASSERT_TRUE(own.set_local_address(&any));
    ASSERT_TRUE(own.create(&service));
    EXPECT_TRUE(own.get_local_address().get_address().is_any());

    const socket_address invalid = loopback("nowhere");
    // An invalid address removes the default and does not leave the old one in place, so the next
    // stream falls back to 0.0.0.0.
    service.set_default_local_address(&invalid, true);
    EXPECT_FALSE(service.get_default_local_address(got, dual_stack));
    rtp_media_stream plain("plain", nullptr);
    ASSERT_TRUE(plain.create(&service));
    EXPECT_TRUE(plain.get_local_address().get_address().is_any());
    EXPECT_TRUE(plain.get_local_address().get_address().is_ipv4());
}

TEST(rtp_media_stream, a_dual_stack_default_takes_ipv4_senders)
{
    socket_io_service service;
    ASSERT_TRUE(service.start());
    const socket_address every = loopback("::");
    service.set_default_local_address(&every, true);
    recording_stream stream("dual", nullptr);
    if (!stream.create(&service)) GTEST_SKIP() << "no IPv6 on this machine";
    net_socket sender;
    const socket_address local = loopback();
    ASSERT_TRUE(sender.bind(&local));
    const socket_address to = loopback("127.0.0.1", stream.get_local_port());
    for (std::uint16_t s = 1; s <= 2; ++s) {
        const std::vector<std::uint8_t> bytes = rtp_bytes(s, 0, {0xff});
        ASSERT_EQ(sender.send_to(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &to), bytes.size());
    }
    EXPECT_TRUE(stream.wait_for_packets(2));
    stream.destroy();
}
