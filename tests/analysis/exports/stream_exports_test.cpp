#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "common/log/global_log.h"
#include "server/engine/audio_codec.h"
#include "server/engine/media_format.h"
#include "server/engine/rtp_media_stream.h"
#include "server/engine/socket_io_service.h"
#include "server/net/net_socket.h"
#include "server/net/socket_address.h"
#include "tests/support/capturing_log.h"
#include "tests/analysis/exports/stream_exports_fixture.h"

namespace {

// The name is checked before the io service, as the row with both missing shows: it expects the
// name error alone. An empty name is refused like a null one.
TEST_F(stream_exports, create_refuses_a_missing_name_or_io_service)
{
    struct case_ {
        const char* name;
        const char* stream_name;
        bool with_service;
        const char* error;
    };
    const case_ cases[] = {
        {"null name", nullptr, true, "voxsift_engine.create_voxsift_stream -- invalid name"},
        {"empty name", "", true, "voxsift_engine.create_voxsift_stream -- invalid name"},
        {"null name and service", nullptr, false, "voxsift_engine.create_voxsift_stream -- invalid name"},
        {"null io service", "call-1", false, "voxsift_engine.create_voxsift_stream -- invalid io service"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(create_voxsift_stream(c.stream_name, c.with_service ? &service : nullptr), nullptr);
        EXPECT_EQ(log.entries(), (std::vector<capturing_log::entry>{{capturing_log::kind_error, c.error}}));
    }
}

TEST_F(stream_exports, create_binds_the_stream_and_traces_it)
{
    owned_stream stream = create();
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->is_created());
    // A port other than 0 means the socket is bound by the time create returns, so a peer can be
    // given the port without any further call.
    EXPECT_NE(stream->get_local_port(), 0);
    EXPECT_STREQ(stream->get_name(), "call-1");
    EXPECT_EQ(log.entries(), (std::vector<capturing_log::entry>{
                                 {capturing_log::kind_write, with_stream("create_voxsift_stream", stream.get(), "call-1")}}));
}

// In each row the first bad argument decides the error. The null stream row for start also has a
// null buffer and size 0, yet only the stream is reported.
TEST_F(stream_exports, collection_calls_check_their_arguments_in_order)
{
    owned_stream stream = create();
    ASSERT_NE(stream, nullptr);
    unsigned char buffer[64];
    struct case_ {
        const char* name;
        int (*call)(rtp_media_stream*, unsigned char*, unsigned int);
        bool with_stream;
        unsigned char* buffer;
        unsigned int size;
        const char* error;
    };
    const case_ cases[] = {
        {"start: null stream", voxsift_stream_start_collect, false, nullptr, 0,
         "voxsift_engine.voxsift_stream_start_collect -- invalid stream"},
        {"start: null buffer", voxsift_stream_start_collect, true, nullptr, 64,
         "voxsift_engine.voxsift_stream_start_collect -- invalid buffer"},
        {"start: size 0", voxsift_stream_start_collect, true, buffer, 0,
         "voxsift_engine.voxsift_stream_start_collect -- invalid buffer"},
        {"add: null stream", voxsift_stream_add_collect, false, buffer, 64,
         "voxsift_engine.voxsift_stream_add_collect -- invalid stream"},
        {"add: null buffer", voxsift_stream_add_collect, true, nullptr, 64,
         "voxsift_engine.voxsift_stream_add_collect -- invalid buffer"},
        {"add: size 0", voxsift_stream_add_collect, true, buffer, 0,
         "voxsift_engine.voxsift_stream_add_collect -- invalid buffer"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(c.call(c.with_stream ? stream.get() : nullptr, c.buffer, c.size), 0);
        EXPECT_EQ(log.entries(), (std::vector<capturing_log::entry>{{capturing_log::kind_error, c.error}}));
    }
    // stop and get take no buffer, so they are tried apart from the table. get answers 0 for a
    // null stream, the same as for a buffer with nothing in it; the log entry is what tells the
    // two apart.
    log.clear();
    EXPECT_EQ(voxsift_stream_stop_collect(nullptr, 0), 0);
    EXPECT_EQ(voxsift_stream_get_collected(nullptr, 0), 0u);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{"voxsift_engine.voxsift_stream_stop_collect -- invalid stream",
                                                      "voxsift_engine.voxsift_stream_get_collected -- invalid stream"}));
    EXPECT_EQ(voxsift_stream_get_collected(stream.get(), 0), 0u) << "refused calls added no buffer";
}

// Each call leaves exactly one trace, in call order, whether or not the index names a buffer: two
// were added, so 5 and 2 lie beyond them. No packet is sent here, so both counts read are 0.
TEST_F(stream_exports, collection_calls_trace_and_forward)
{
    owned_stream stream = create();
    ASSERT_NE(stream, nullptr);
    log.clear();
    unsigned char a[64], b[64];
    EXPECT_EQ(voxsift_stream_start_collect(stream.get(), a, sizeof a), 1);
    EXPECT_EQ(voxsift_stream_add_collect(stream.get(), b, sizeof b), 1);
    EXPECT_EQ(voxsift_stream_stop_collect(stream.get(), 5), 1) << "an index beyond the buffers is accepted";
    EXPECT_EQ(voxsift_stream_get_collected(stream.get(), 2), 0u);
    EXPECT_EQ(voxsift_stream_stop_collect(stream.get(), 0), 1);
    EXPECT_EQ(voxsift_stream_get_collected(stream.get(), 0), 0u);
    EXPECT_EQ(voxsift_stream_stop_collect(stream.get(), 1), 1);
    const rtp_media_stream* s = stream.get();
    EXPECT_EQ(log.entries(), (std::vector<capturing_log::entry>{
                                 {capturing_log::kind_write, with_stream("voxsift_stream_start_collect", s, "call-1")},
                                 {capturing_log::kind_write, with_stream("voxsift_stream_add_collect", s, "call-1")},
                                 {capturing_log::kind_write, with_stream("voxsift_stream_stop_collect", s, "call-1")},
                                 {capturing_log::kind_write, with_stream("voxsift_stream_get_collected", s, "call-1")},
                                 {capturing_log::kind_write, with_stream("voxsift_stream_stop_collect", s, "call-1")},
                                 {capturing_log::kind_write, with_stream("voxsift_stream_get_collected", s, "call-1")},
                                 {capturing_log::kind_write, with_stream("voxsift_stream_stop_collect", s, "call-1")},
                             }));
}

// Each row mends one more argument than the row before, so the errors show the order of the
// checks: stream, address, port, count. The last row, for instance, has a good stream, address and
// port and fails on count 0 alone.
TEST_F(stream_exports, ping_checks_its_arguments_in_order_and_traces_nothing_itself)
{
    owned_stream stream = create();
    ASSERT_NE(stream, nullptr);
    set_outgoing(stream.get(), 0);
    struct case_ {
        const char* name;
        bool with_stream;
        const char* ip;
        unsigned short port;
        unsigned int count;
        const char* error;
    };
    const case_ cases[] = {
        {"null stream", false, nullptr, 0, 0, "voxsift_engine.voxsift_stream_ping_remote -- invalid stream"},
        {"null ipaddress", true, nullptr, 0, 0, "voxsift_engine.voxsift_stream_ping_remote -- invalid ipaddress"},
        {"port 0", true, "127.0.0.1", 0, 0, "voxsift_engine.voxsift_stream_ping_remote -- invalid port"},
        {"count 0", true, "127.0.0.1", 5004, 0, "voxsift_engine.voxsift_stream_ping_remote -- invalid count"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(voxsift_stream_ping_remote(c.with_stream ? stream.get() : nullptr, c.ip, c.port, c.count, 0), 0);
        EXPECT_EQ(log.entries(), (std::vector<capturing_log::entry>{{capturing_log::kind_error, c.error}}));
    }
}

// A codec that cannot encode.
class failing_codec : public audio_codec {
public:
    // A length of 0 is what ping_remote takes as a failed encode, as the "encode fails" row below
    // expects.
    std::uint32_t encode(const void*, std::uint32_t, void*, std::uint32_t) const override { return 0; }
    std::uint32_t decode(const void*, std::uint32_t, void*, std::uint32_t) const override { return 0; }
};

TEST_F(stream_exports, ping_stops_before_sending_when_the_packet_cannot_be_made)
{
    const failing_codec failing;
    const media_format bad_type(media_type_audio, 1, 8000, 200);  // beyond RTP's 7 bits
    struct case_ {
        const char* name;
        const media_format* format;
        const audio_codec* codec;
        const char* warning;
    };
    const case_ cases[] = {
        {"no format", nullptr, audio_codec::from_payload_type(0),
         "('call-1') vs_rtp_media_stream.ping_remote -- out media format is not set"},
        {"no codec", media_format::from_payload_type(0), nullptr,
         "('call-1') vs_rtp_media_stream.ping_remote -- out audio codec is not set"},
        {"encode fails", media_format::from_payload_type(0), &failing,
         "('call-1') vs_rtp_media_stream.ping_remote -- out_audio_codec.encode() failed"},
        {"payload type does not fit", &bad_type, audio_codec::from_payload_type(0),
         "('call-1') vs_rtp_media_stream.ping_remote -- rtp_packet.write_packet() failed"},
    };
    // Declared after failing and bad_type, so that the stream is destroyed before them; the
    // setters take pointers to both. The same stream serves all rows, and each row sets both
    // format and codec, so neither carries over.
    owned_stream stream = create();
    ASSERT_NE(stream, nullptr);
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        stream->set_out_media_format(c.format);
        stream->set_out_audio_codec(c.codec);
        log.clear();
        EXPECT_EQ(voxsift_stream_ping_remote(stream.get(), "127.0.0.1", 5004, 2, 0), 0);
        // The trace with the address comes before the checks of format and codec, so it is there
        // in every row. Although count is 2, there is one warning and no "sending" line: the first
        // failure ends the call before anything goes out.
        EXPECT_EQ(log.entries(),
                  (std::vector<capturing_log::entry>{
                      {capturing_log::kind_write,
                       "('call-1') vs_rtp_media_stream.ping_remote -- remote = 127.0.0.1:5004, count = 2, sleep = 0"},
                      {capturing_log::kind_warning, c.warning}}));
    }
    EXPECT_EQ(stream->get_sent_count(), 0u);
}

// 172 bytes are the 12-byte RTP header plus 160 bytes of payload. Both destinations make each send
// come up short, yet the export still answers 1: its result says that the burst ran, not that
// packets went out. Each of the two sends adds its own pair of lines, a trace and a warning.
TEST_F(stream_exports, short_sends_are_reported_and_the_burst_goes_on)
{
    owned_stream stream = create();  // bound to IPv4, so IPv6 and no address at all both fail
    ASSERT_NE(stream, nullptr);
    set_outgoing(stream.get(), 0);
    struct case_ {
        const char* name;
        const char* ip;
        const char* remote;
    };
    const case_ cases[] = {{"other family", "::1", "[::1]:5004"}, {"no address", "no-such-host", "<invalid>:5004"}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(voxsift_stream_ping_remote(stream.get(), c.ip, 5004, 2, 1), 1);
        const std::string sending = "('call-1') vs_rtp_media_stream.ping_remote -- sending 172 bytes";
        const std::string short_send = "('call-1') vs_rtp_media_stream.ping_remote -- sent 0 bytes instead 172";
        EXPECT_EQ(log.entries(), (std::vector<capturing_log::entry>{
                                     {capturing_log::kind_write,
                                      std::string("('call-1') vs_rtp_media_stream.ping_remote -- remote = ") +
                                          c.remote + ", count = 2, sleep = 1"},
                                     {capturing_log::kind_write, sending},
                                     {capturing_log::kind_warning, short_send},
                                     {capturing_log::kind_write, sending},
                                     {capturing_log::kind_warning, short_send},
                                 }));
    }
}

// Bit 0 is needed for either kind of message; bit 1 then lets through those of the exports and bit
// 2 those of the stream. So 3 (011) gives the first kind, 5 (101) the second, 7 (111) both, and 6
// (110) none, because bit 0 is missing.
TEST_F(stream_exports, messages_follow_their_own_flag_bits)
{
    struct case_ {
        const char* name;
        std::uint32_t flags;
        bool exports_messages;  // bits 0 and 1
        bool stream_messages;   // bits 0 and 2
    };
    const case_ cases[] = {
        {"flags 3", 3, true, false},
        {"flags 5", 5, false, true},
        {"flags 6", 6, false, false},
        {"flags 7", 7, true, true},
    };
    owned_stream stream = create();
    ASSERT_NE(stream, nullptr);
    unsigned char buffer[64];
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Takes the place of the fixture's flags for one pass of the loop. The stream was made
        // under flags 7 and still follows the new ones, so its flags are not fixed at creation.
        installed_log flags(&log, c.flags);
        // One failing call for each source: the export itself turns down the first, while the
        // second gets as far as the stream, which has a trace and a warning to log.
        EXPECT_EQ(voxsift_stream_start_collect(stream.get(), buffer, 0), 0);
        EXPECT_EQ(voxsift_stream_ping_remote(stream.get(), "127.0.0.1", 5004, 1, 0), 0);  // no format yet
        std::vector<capturing_log::entry> expected;
        if (c.exports_messages)
            expected.push_back({capturing_log::kind_error, "voxsift_engine.voxsift_stream_start_collect -- invalid buffer"});
        if (c.stream_messages) {
            expected.push_back({capturing_log::kind_write, "('call-1') vs_rtp_media_stream.ping_remote -- remote = "
                                                           "127.0.0.1:5004, count = 1, sleep = 0"});
            expected.push_back(
                {capturing_log::kind_warning, "('call-1') vs_rtp_media_stream.ping_remote -- out media format is not set"});
        }
        EXPECT_EQ(log.entries(), expected);
    }
}

// A plain TEST, since the fixture would have a log installed before the stream exists. The stream
// is tied to the log present when it is created: with none at that time, a log installed later
// gets the export's trace but nothing from the stream.
TEST(stream_exports_without_log, a_stream_made_with_no_log_never_logs_its_own_messages)
{
    socket_io_service service;
    owned_stream stream;
    {
        installed_log none(nullptr, 7);
        stream.reset(create_voxsift_stream("quiet", &service));
    }
    ASSERT_NE(stream, nullptr);
    capturing_log log;
    installed_log installed(&log, 7);
    unsigned char buffer[64];
    EXPECT_EQ(voxsift_stream_start_collect(stream.get(), buffer, sizeof buffer), 1);
    EXPECT_EQ(voxsift_stream_ping_remote(stream.get(), "127.0.0.1", 5004, 1, 0), 0);  // no format
    EXPECT_EQ(log.entries(), (std::vector<capturing_log::entry>{
                                 {capturing_log::kind_write,
                                  with_stream("voxsift_stream_start_collect", stream.get(), "quiet")}}));
}

// The ping's packets are one packet and its repeats to a receiver: it holds the first for a
// second in sequence that never comes and drops the repeats, so nothing is collected.
TEST_F(ping_over_loopback, another_stream_takes_the_ping_as_one_packet_and_its_repeats)
{
    set_outgoing(pinger.get(), 0);
    std::vector<unsigned char> buffer(4000, 0xEE);
    ASSERT_EQ(voxsift_stream_start_collect(receiver.get(), buffer.data(), 4000), 1);
    log.clear();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(voxsift_stream_ping_remote(pinger.get(), "127.0.0.1", receiver->get_local_port(), 3, 20), 1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(40)) << "two pauses of 20 ms";
    ASSERT_TRUE(wait_until([&] { return receiver->get_duplicate_count() == 2 && receiver->get_held_count() == 1; },
                           std::chrono::milliseconds(WAIT_MS)));

    ASSERT_EQ(voxsift_stream_stop_collect(receiver.get(), 0), 1);
    EXPECT_EQ(voxsift_stream_get_collected(receiver.get(), 0), 0u);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(receiver->get_received_count(), 0u);
    EXPECT_EQ(pinger->get_sent_count(), 0u) << "the ping bypasses the sending path";
}

TEST_F(ping_over_loopback, the_bytes_on_the_wire_are_one_rtp_header_and_encoded_silence)
{
    struct case_ {
        const char* name;
        std::uint8_t payload_type;
        std::uint8_t silence;  // the law's code for a zero sample
    };
    const case_ cases[] = {{"pcmu", 0, 0xFF}, {"pcma", 8, 0xD5}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        set_outgoing(pinger.get(), c.payload_type);
        const auto start = std::chrono::steady_clock::now();
        // count 1: one packet and no pause, whatever the sleep.
        ASSERT_EQ(voxsift_stream_ping_remote(pinger.get(), "127.0.0.1", peer.get_local_port(), 1, 60000), 1);
        // A pause after the packet would last 60 s, so a limit of 30 s separates the two outcomes
        // even on a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

        // In the header, 0x80 is RTP version 2 with no padding, extension or contributing sources.
        // The payload type follows with the marker bit clear, then sequence number 1 in two bytes,
        // and timestamp 1 and SSRC 1 in four bytes each, all big-endian. That makes 12 bytes, and
        // 160 of silence bring the packet to 172.
        std::vector<std::uint8_t> expected = {0x80, c.payload_type, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        expected.insert(expected.end(), 160, c.silence);
        std::vector<std::uint8_t> received(2048);
        socket_address source;
        const std::uint32_t length = peer.receive_from(received.data(), 2048, &source, WAIT_MS);
        received.resize(length);
        EXPECT_EQ(received, expected);
        EXPECT_EQ(source.get_port(), pinger->get_local_port()) << "sent from the stream's own socket";
        EXPECT_EQ(peer.receive_from(received.data(), 2048, &source, 50), 0u) << "exactly one packet";
    }
}

}  // namespace
