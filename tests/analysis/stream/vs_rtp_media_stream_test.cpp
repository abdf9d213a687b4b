/*
 * Tests how a vs_rtp_media_stream decodes the packets it passes on, or receives over loopback,
 * into buffers the caller supplies. The fixture's tests push numbered packets, stop a buffer with
 * stop_collect and read its byte count with get_collected, comparing the bytes with the chunk that
 * belongs to a sequence number. The order of these calls matters: a read made once the held
 * buffers have all been stopped also empties the collector. Gaps, repeats and late packets are
 * judged by the audio and by the warnings in a capturing log.
 */
#include "analysis/stream/vs_rtp_media_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/engine/g711_ulaw_codec.h"
#include "server/engine/media_format.h"
#include "server/engine/media_packet.h"
#include "server/engine/socket_io_service.h"
#include "server/net/net_socket.h"
#include "server/net/rtp_packet.h"
#include "server/net/socket_address.h"
#include "tests/support/capturing_log.h"
#include "tests/support/loopback.h"
#include "tests/support/wait_until.h"
#include "tests/analysis/stream/collecting_packets.h"

// Every allocation of this test program goes through here, so a test can count those
// its own thread makes while it watches.
namespace {
thread_local bool g_watching = false;
thread_local int g_allocations = 0;
}  // namespace

// Out of line, so that the compiler does not pair an inlined malloc with a free it sees.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    // The default array form of operator new calls this one, so arrays are counted too. Outside a
    // watched stretch the count stands still, so a test's setup does not add to it.
    if (g_watching) ++g_allocations;
    // malloc(0) may return null, which would look like a failure here, so a request for no bytes
    // asks for one.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The replaced operator new takes its memory from malloc, so both forms of delete must hand it to
// free. A compiler that knows the size may choose the sized form.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {



// Members are built in the order written and destroyed in reverse. The log must exist before
// installed and stream take its address, and it must outlive them.
class collecting_stream : public ::testing::Test {
protected:
    void push(std::uint16_t s, const media_format* format = &PCMU)
    {
        // The packet is gone when push returns, so whatever a test reads later must have been
        // taken from it during send_packet.
        outgoing o(s, format, &codec);
        stream.send_packet(&o.packet);
    }
    std::vector<std::string> warnings() const { return log.texts(capturing_log::kind_warning); }

    capturing_log log;
    installed_log installed{&log, 7};
    counting_codec codec;
    vs_rtp_media_stream stream{"call-1", &log};
    // The 0xEE filling shows which bytes were never written. The vector is spelled out because
    // braces would mean a list of elements instead of a count and a value.
    std::vector<unsigned char> a = std::vector<unsigned char>(2000, 0xEE);
    std::vector<unsigned char> b = std::vector<unsigned char>(2000, 0xEE);
};

// One stream serves the cases in turn. After start_collect the first packet is taken whatever its
// number: 100 after the 9 of the case before brings no warning.
TEST_F(collecting_stream, follows_the_sequence_numbers)
{
    struct case_ {
        const char* name;
        std::vector<std::uint16_t> sent;
        std::vector<std::uint16_t> collected;  // whose chunk fills each 320 bytes, in order
        std::size_t warnings;
    };
    // Distances count modulo 65536. From 40000 to 7233 is 32769 ahead or 32767 behind, so the
    // packet is late and skipped; from 65535 to 1 is 2 ahead, so one repeat of 65535 stands in for
    // number 0. A gap brings one warning however many packets it spans: 100 to 103 adds two
    // repeats and a single warning.
    const case_ cases[] = {
        {"in order", {7, 8, 9}, {7, 8, 9}, 0},
        {"one lost: the last chunk repeats", {100, 101, 103}, {100, 101, 101, 103}, 1},
        {"two lost", {100, 103}, {100, 100, 100, 103}, 1},
        {"a repeated number is not collected again", {100, 100, 101}, {100, 101}, 1},
        {"a late number is skipped, the reference stays", {100, 99, 101}, {100, 101}, 1},
        {"65535 is followed by 0", {65534, 65535, 0, 1}, {65534, 65535, 0, 1}, 0},
        {"a loss across the wrap", {65535, 1}, {65535, 65535, 1}, 1},
        {"half the sequence space behind counts as late", {40000, 7233}, {40000}, 1},
        {"just under half ahead is a gap", {10, 10 + 3}, {10, 10, 10, 13}, 1},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        std::vector<unsigned char> buffer(4000, 0xEE);
        ASSERT_TRUE(stream.start_collect(buffer.data(), 3000));
        for (std::uint16_t s : c.sent) push(s);
        stream.stop_collect(0);
        const std::uint32_t filled = stream.get_collected(0);
        // This ends the test on a mismatch, since the loop below would otherwise compare chunks
        // that were never filled. For {100, 101, 103} the count is 4 * 320 = 1280.
        ASSERT_EQ(filled, c.collected.size() * CHUNK);
        for (std::size_t i = 0; i < c.collected.size(); ++i) {
            const std::vector<unsigned char> expected = chunk_of(c.collected[i]);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + i * CHUNK)) << "chunk " << i;
        }
        // The vector has 4000 bytes though the stream was told 3000, so this index stays inside
        // it.
        EXPECT_EQ(buffer[filled], 0xEE);
        EXPECT_EQ(warnings(), std::vector<std::string>(c.warnings, UNEXPECTED));
    }
}

TEST_F(collecting_stream, a_gap_fill_stops_at_the_end_of_the_buffer)
{
    // Packet 100 takes 320 bytes and leaves 680. Two repeats take 640, the third is cut to 40, and
    // nothing remains for packet 110 itself.
    ASSERT_TRUE(stream.start_collect(a.data(), 1000));
    push(100);
    push(110);  // nine repeats wanted, room for two and a part
    stream.stop_collect(0);
    EXPECT_EQ(stream.get_collected(0), 1000u);
    EXPECT_EQ(a[1000], 0xEE);
}

// The unsuitable packets carry number 2, between a good 1 and a good 2. Had one of them moved the
// reference, the last push would be a repeat that adds no chunk and leaves a warning.
TEST_F(collecting_stream, unsuitable_packets_are_passed_on_but_not_collected)
{
    const media_format wideband(media_type_audio, 1, 16000, 96);
    const media_format stereo(media_type_audio, 2, 8000, 97);
    const media_format video(media_type_video, 1, 8000, 98);
    struct case_ {
        const char* name;
        const media_format* format;
        bool with_codec;
        bool with_rtp;
    };
    const case_ cases[] = {
        {"16000 Hz", &wideband, true, true}, {"two channels", &stereo, true, true},
        {"video", &video, true, true},       {"no format", nullptr, true, true},
        {"no codec", &PCMU, false, true},    {"no RTP packet", &PCMU, true, false},
    };

    // A created stream with a peer of the test's own, so the base's sends can be counted.
    socket_io_service service;
    const ip_address loopback("127.0.0.1");
    const socket_address any_port(&loopback, 0);
    net_socket peer;
    ASSERT_TRUE(peer.bind(&any_port));
    const socket_address peer_address = peer.get_local_address();
    ASSERT_TRUE(stream.set_local_address(&any_port));
    ASSERT_TRUE(stream.create(&service));
    stream.set_remote_address(&peer_address);

    ASSERT_TRUE(stream.start_collect(a.data(), 2000));
    push(1);
    std::uint64_t sent = stream.get_sent_count();
    EXPECT_EQ(sent, 1u);
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        outgoing o(2, c.format, c.with_codec ? &codec : nullptr, c.with_rtp);
        const int decodes = codec.decodes;
        stream.send_packet(&o.packet);
        EXPECT_EQ(codec.decodes, decodes) << "not decoded";
        if (c.with_rtp) {
            EXPECT_EQ(stream.get_sent_count(), ++sent) << "passed on";
        }
    }
    push(2);  // in order: the unsuitable packets did not move the reference
    stream.stop_collect(0);
    EXPECT_EQ(stream.get_collected(0), 2 * CHUNK);
    EXPECT_TRUE(warnings().empty());
    // The first push and the five cases with an RTP packet make 6, the last push 7. The case
    // without an RTP packet did not raise sent, so this also shows that the stream did not count
    // it.
    EXPECT_EQ(stream.get_sent_count(), sent + 1);
    // The stream belongs to the fixture and outlives the local service, so it is taken down while
    // the service still exists.
    stream.destroy();
}

TEST_F(collecting_stream, with_no_collecting_buffer_nothing_is_decoded_and_the_reference_stays)
{
    // The single warning expected at the end also shows that the step from this 50 to 100 is not
    // taken for a gap.
    push(50);
    EXPECT_EQ(codec.decodes, 0) << "no buffer at all";

    ASSERT_TRUE(stream.start_collect(a.data(), 2000));
    push(100);
    stream.stop_collect(0);
    push(101);
    push(102);
    EXPECT_EQ(codec.decodes, 1) << "buffer 0 stopped";
    // Buffer 0 is still held, so adding does not restart sequence tracking: 103 is three
    // ahead of 100, the last number collected.
    ASSERT_TRUE(stream.add_collect(b.data(), 2000));
    push(103);
    EXPECT_EQ(warnings(), std::vector<std::string>{UNEXPECTED});
    // Buffer 1 still collects, so neither this read nor the next clears anything.
    EXPECT_EQ(stream.get_collected(1), CHUNK) << "b held nothing to repeat";
    EXPECT_EQ(stream.get_collected(0), CHUNK);
}

TEST_F(collecting_stream, start_collect_restarts_sequence_tracking)
{
    ASSERT_TRUE(stream.start_collect(a.data(), 2000));
    push(100);
    stream.stop_collect(0);
    EXPECT_EQ(stream.get_collected(0), CHUNK);  // clears
    ASSERT_TRUE(stream.add_collect(b.data(), 2000));  // on the empty collector: a new start
    // This is 4900 ahead of the last number collected and would bring a warning if the old
    // reference were still in force. Buffer b now has index 0.
    push(5000);
    stream.stop_collect(0);
    EXPECT_EQ(stream.get_collected(0), CHUNK);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(collecting_stream, buffers_receive_what_follows_their_addition)
{
    // Indexes follow the order of addition: a is 0, b is 1 and c is 2. Of the first three chunks b
    // takes 320 + 320 + 60 = 700 bytes, while a goes on to 4 * 320 = 1280.
    ASSERT_TRUE(stream.start_collect(a.data(), 2000));
    ASSERT_TRUE(stream.add_collect(b.data(), 700));
    push(1);
    push(2);
    push(3);  // b has room for 60 bytes of it
    std::vector<unsigned char> c(2000, 0xEE);
    ASSERT_TRUE(stream.add_collect(c.data(), 2000));
    push(4);
    // Each read right after its stop, so none but the last clears.
    stream.stop_collect(1);
    EXPECT_EQ(stream.get_collected(1), 700u);
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + 700, a.begin())) << "same bytes as far as b has room";
    stream.stop_collect(2);
    EXPECT_EQ(stream.get_collected(2), CHUNK);
    const std::vector<unsigned char> fourth = chunk_of(4);
    EXPECT_TRUE(std::equal(fourth.begin(), fourth.end(), c.begin()));
    stream.stop_collect(0);
    EXPECT_EQ(stream.get_collected(0), 4 * CHUNK);
    EXPECT_EQ(stream.get_collected(0), 0u) << "the read before found every buffer stopped and cleared";
}

TEST_F(collecting_stream, stopping_a_buffer_twice_counts_once)
{
    ASSERT_TRUE(stream.start_collect(a.data(), 2000));
    ASSERT_TRUE(stream.add_collect(b.data(), 2000));
    push(1);
    stream.stop_collect(0);
    // If this call raised the tally of stopped buffers to two, the number held, the read of buffer
    // 0 below would clear the collector while buffer 1 is still in use.
    stream.stop_collect(0);
    push(2);
    EXPECT_EQ(stream.get_collected(0), CHUNK);
    EXPECT_EQ(stream.get_collected(1), 2 * CHUNK) << "buffer 1 still collects and keeps its count";
    stream.stop_collect(1);
    stream.stop_collect(7);  // no such buffer
    EXPECT_EQ(stream.get_collected(1), 2 * CHUNK);
    EXPECT_EQ(stream.get_collected(1), 0u);
}

TEST_F(collecting_stream, the_read_after_the_last_stop_clears)
{
    ASSERT_TRUE(stream.start_collect(a.data(), 2000));
    ASSERT_TRUE(stream.add_collect(b.data(), 2000));
    push(1);
    stream.stop_collect(0);
    stream.stop_collect(1);
    // Both buffers are stopped, so this read returns 320 and then drops the count of b as well. A
    // caller who wants several counts must read the others before the last stop.
    EXPECT_EQ(stream.get_collected(0), CHUNK);
    EXPECT_EQ(stream.get_collected(1), 0u);
}

TEST_F(collecting_stream, the_sending_path_allocates_nothing)
{
    std::vector<unsigned char> c(2000), d(2000);
    ASSERT_TRUE(stream.start_collect(a.data(), 2000));
    ASSERT_TRUE(stream.add_collect(b.data(), 2000));
    ASSERT_TRUE(stream.add_collect(c.data(), 2000));
    ASSERT_TRUE(stream.add_collect(d.data(), 2000));
    // The chunks are 1, 2, 2 for the lost 3, 4, four repeats of 4 for 5 to 8, then 9 and 10: 3200
    // bytes in all. A buffer of 2000 is full after six chunks and 80 bytes, so the watched stretch
    // also covers a fill that meets the end of a buffer.
    const std::uint16_t sequence[] = {1, 2, 4, 4, 3, 9, 10};  // in order, gap, repeat, late, gap
    std::vector<std::unique_ptr<outgoing>> packets;
    // Built before the watching starts, since make_unique and the vector allocate themselves.
    for (std::uint16_t s : sequence) packets.push_back(std::make_unique<outgoing>(s, &PCMU, &codec));
    const installed_log quiet(&log, 0);  // the log double itself allocates

    g_watching = true;
    for (const auto& o : packets) stream.send_packet(&o->packet);
    g_watching = false;
    EXPECT_EQ(g_allocations, 0);
    EXPECT_EQ(stream.get_collected(3), 2000u) << "the packets were collected";
}

TEST(collecting_stream_messages, go_to_the_own_log_under_bits_0_and_2)
{
    struct case_ {
        const char* name;
        bool own_log;
        std::uint32_t flags;
        std::size_t warnings;
    };
    // Flags 5 set both bits, 3 lacks bit 2 and 4 lacks bit 0. In the last row the flags would
    // allow the warning, but the stream has no log of its own and the installed one must stay
    // empty.
    const case_ cases[] = {
        {"flags 5", true, 5, 1},
        {"flags 3", true, 3, 0},
        {"flags 4", true, 4, 0},
        {"no own log", false, 7, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        capturing_log log;
        installed_log installed(&log, c.flags);
        const counting_codec codec;
        vs_rtp_media_stream stream("call-1", c.own_log ? &log : nullptr);
        std::vector<unsigned char> buffer(2000);
        ASSERT_TRUE(stream.start_collect(buffer.data(), 2000));
        for (std::uint16_t s : {10, 12}) {
            outgoing o(s, &PCMU, &codec);
            stream.send_packet(&o.packet);
        }
        EXPECT_EQ(log.size(), c.warnings);
        EXPECT_EQ(log.texts(capturing_log::kind_warning), std::vector<std::string>(c.warnings, UNEXPECTED));
    }
}

// Over loopback, as a call reaches the stream: one forged packet of another SSRC far ahead
// would have the stream conceal 32,000 lost packets; a sender that restarts with another
// SSRC and port would leave a jump of its own to conceal. Neither may add audio, and the
// restart (taken once the caller has been silent) loses none of its own.
TEST(collecting_stream_sources, a_spoofed_packet_adds_nothing_and_a_restart_no_gap)
{
    struct sent {
        int from;  // a port of 127.0.0.1
        std::uint32_t ssrc;
        std::uint16_t sequence;
        bool after_silence;  // once the stream has heard nothing for longer than SOURCE_SILENCE_MS
    };
    struct case_ {
        const char* name;
        std::vector<sent> packets;
        std::vector<std::uint16_t> collected;  // whose chunk fills each 320 bytes, in order
    };
    constexpr std::uint32_t CALLER = 0x1234, OTHER = 0x9876;
    // By number alone 32101 would be a gap after 101. 40000 is 39,899 ahead of 101, more than half
    // the space, so by number alone it would be late and skipped; its chunk in the result shows
    // that tracking began anew with the new source.
    const case_ cases[] = {
        {"a spoofed packet 32,000 ahead",
         {{0, CALLER, 100, false}, {0, CALLER, 101, false}, {1, OTHER, 32101, false}, {0, CALLER, 102, false}},
         {100, 101, 102}},
        {"a sender that restarts",
         {{0, CALLER, 100, false}, {0, CALLER, 101, false}, {1, OTHER, 40000, true}, {1, OTHER, 40001, false},
          {1, OTHER, 40002, false}},
         {100, 101, 40000, 40001, 40002}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        socket_io_service service;
        ASSERT_TRUE(service.start());
        vs_rtp_media_stream stream("call-1", nullptr);
        const socket_address local = loopback();
        ASSERT_TRUE(stream.set_local_address(&local));
        ASSERT_TRUE(stream.create(&service));
        const socket_address target = stream.get_local_address();
        // Room for 204 whole chunks where at most five are expected, so wrongly concealed packets
        // show in the count.
        std::vector<unsigned char> buffer(1 << 16, 0xEE);
        ASSERT_TRUE(stream.start_collect(buffer.data(), static_cast<std::uint32_t>(buffer.size())));

        // The sum of the three counters tells how many of the datagrams sent so far the stream has
        // dealt with, whatever became of them.
        const auto handled = [&] {
            return stream.get_received_count() + stream.get_dropped_count() + stream.get_held_count();
        };
        net_socket senders[2];
        for (net_socket& sender : senders) ASSERT_TRUE(sender.bind(&local));
        std::uint64_t count = 0;
        for (const sent& p : c.packets) {
            if (p.after_silence) {
                // The silence has to begin after the stream has handled what was sent before.
                // Without this wait a packet still on its way could arrive during the sleep and
                // shorten it.
                ASSERT_TRUE(wait_until([&] { return handled() == count; }, std::chrono::seconds(10)));
                std::this_thread::sleep_for(std::chrono::milliseconds(rtp_media_stream::SOURCE_SILENCE_MS + 100));
            }
            rtp_packet rtp;
            const std::vector<std::uint8_t> payload = payload_of(p.sequence);
            rtp.set_sequence_number(p.sequence);
            rtp.set_ssrc(p.ssrc);
            rtp.set_payload_type(0);
            rtp.set_payload(payload.data(), PAYLOAD);
            std::uint8_t bytes[512];
            const std::uint32_t length = rtp.write_packet(bytes, sizeof bytes);
            ASSERT_EQ(senders[p.from].send_to(bytes, length, &target), length);
            ++count;
        }
        // Stopping the buffer earlier would lose the audio of packets still on their way.
        ASSERT_TRUE(wait_until([&] { return handled() == c.packets.size(); }, std::chrono::seconds(10)));
        stream.stop_collect(0);
        const std::uint32_t filled = stream.get_collected(0);
        ASSERT_EQ(filled, c.collected.size() * CHUNK);
        for (std::size_t i = 0; i < c.collected.size(); ++i) {
            const std::vector<unsigned char> expected = chunk_of(c.collected[i]);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + i * CHUNK)) << "chunk " << i;
        }
        stream.destroy();
    }
}

// A ping is one packet built once and sent unchanged: sequence number, timestamp and SSRC 1.
TEST(collecting_stream_ping, sends_identical_packets)
{
    socket_io_service service;
    vs_rtp_media_stream stream("call-1", nullptr);
    const socket_address local = loopback();
    ASSERT_TRUE(stream.set_local_address(&local));
    ASSERT_TRUE(stream.create(&service));
    const g711_ulaw_codec codec;
    stream.set_out_media_format(&PCMU);
    stream.set_out_audio_codec(&codec);
    net_socket peer;
    ASSERT_TRUE(peer.bind(&local));
    // The peer is bound before the pings go out, so the datagrams wait in its socket until the
    // loop reads them.
    const socket_address remote = peer.get_local_address();

    ASSERT_TRUE(stream.ping_remote(remote, 3, 0));
    std::vector<std::uint8_t> first;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::vector<std::uint8_t> bytes(2048);
        // Cut to the length received, so that the comparison with first covers the size as well as
        // the bytes.
        bytes.resize(peer.receive_from(bytes.data(), 2048, nullptr, 5000));
        rtp_packet got;
        ASSERT_TRUE(got.parse(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        EXPECT_EQ(got.get_sequence_number(), 1);
        EXPECT_EQ(got.get_timestamp(), 1u);
        EXPECT_EQ(got.get_ssrc(), 1u);
        if (i == 0) first = bytes;
        EXPECT_EQ(bytes, first) << "the same bytes each time";
    }
    stream.destroy();
}

}  // namespace
