/*
 * Runs the built voxsift program's send command as a child process and checks what reaches a UDP
 * socket held by the test. A generated WAV file goes in; the packets that come out are parsed and
 * compared with the same samples encoded here through the G.711 codecs. The socket must be bound
 * before the command runs, since its port goes on the command line and the packets wait in it
 * until the command has ended. A second test checks that bad arguments fail with a message on
 * standard error only.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "server/engine/g711_alaw_codec.h"
#include "server/engine/g711_ulaw_codec.h"
#include "server/net/ip_address.h"
#include "server/net/net_socket.h"
#include "server/net/rtp_packet.h"
#include "server/net/socket_address.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"

namespace {

// Longest wait for one packet, in milliseconds. The command has already exited when reading
// starts, so only a lost packet uses it up.
constexpr std::uint32_t WAIT_MS = 10000;

std::string voxsift() { return built_program("voxsift"); }

// A call of `samples` samples, each telling its place apart.
std::vector<std::int16_t> ramp(std::size_t samples)
{
    std::vector<std::int16_t> pcm(samples);
    // 37 shares no factor with 20000, so values repeat only after 20000 samples: a shifted or
    // repeated packet in a shorter call shows up. They run from -10000 to 9999.
    for (std::size_t i = 0; i < samples; ++i) pcm[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
    return pcm;
}

// Each packet follows the one before (number + 1, timestamp + its samples, one SSRC), carries
// the file's next samples in the codec asked for, the last one what is left, at the pace of
// its audio.
TEST(voxsift_send, streams_the_file_as_numbered_paced_rtp)
{
    struct case_ {
        const char* name;
        const char* options;
        std::uint8_t payload_type;
        std::uint32_t packet_samples;
    };
    const case_ cases[] = {
        {"PCMU, 20 ms", "--ssrc 7", 0, 160},
        {"PCMA, 30 ms", "--codec pcma --packet-ms 30 --ssrc 7", 8, 240},
    };
    temp_dir dir;
    const std::vector<std::int16_t> pcm = ramp(4100);  // not a whole number of packets
    const std::string wav = dir.file("call.wav");
    // The size is in bytes, two per sample: 8200 for 4100 samples.
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned int>(pcm.size() * 2), wav.c_str()), 1);
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        net_socket peer;
        const ip_address ip("127.0.0.1");
        // Port 0 lets the system pick a free one, read back below for the command line.
        const socket_address local(&ip, 0);
        ASSERT_TRUE(peer.bind(&local));
        const auto start = std::chrono::steady_clock::now();
        const command_result r = run_command(voxsift() + " send '" + wav + "' 127.0.0.1:" +
                                             std::to_string(peer.get_local_port()) + " " + c.options);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Rounded up to count the short last packet: 26 packets of 160 with 100 samples in the
        // last, or 18 of 240 with 20.
        const std::uint32_t packets = (4100 + c.packet_samples - 1) / c.packet_samples;
        // At 8 samples per millisecond, 26 packets have 25 gaps of 20 ms, so 500 ms. Only a lower
        // bound is checked, as program start-up adds to the time.
        EXPECT_GE(took, std::chrono::milliseconds((packets - 1) * c.packet_samples / 8)) << "paced in real time";

        rtp_packet first;
        for (std::uint32_t i = 0; i < packets; ++i) {
            SCOPED_TRACE(i);
            std::uint8_t bytes[2048];
            const std::uint32_t length = peer.receive_from(bytes, sizeof bytes, nullptr, WAIT_MS);
            rtp_packet got;
            ASSERT_TRUE(got.parse(bytes, length));
            // The starting number and timestamp are not fixed by the options, so later packets are
            // measured against the first.
            if (i == 0) first = got;
            EXPECT_EQ(got.get_payload_type(), c.payload_type);
            EXPECT_EQ(got.get_ssrc(), 7u);
            // The cast makes the expected number wrap from 65535 to 0, as the 16-bit field does.
            EXPECT_EQ(got.get_sequence_number(), static_cast<std::uint16_t>(first.get_sequence_number() + i));
            EXPECT_EQ(got.get_timestamp(), first.get_timestamp() + i * c.packet_samples);
            const std::size_t from = i * c.packet_samples;
            const std::size_t count = std::min<std::size_t>(c.packet_samples, pcm.size() - from);
            std::vector<std::uint8_t> expected;
            for (std::size_t k = from; k < from + count; ++k)
                expected.push_back(c.payload_type == 8 ? g711_alaw_codec::encode_sample(pcm[k])
                                                       : g711_ulaw_codec::encode_sample(pcm[k]));
            EXPECT_EQ(std::vector<std::uint8_t>(got.get_payload(), got.get_payload() + got.get_payload_length()), expected);
        }
        std::uint8_t extra[2048];
        // Everything was sent before the command exited, so a short wait is enough here.
        EXPECT_EQ(peer.receive_from(extra, sizeof extra, nullptr, 50), 0u) << "no more than the file";
        EXPECT_EQ(r.out.rfind("sent " + std::to_string(packets) + " RTP packets of ", 0), 0u) << r.out;
    }
}

TEST(voxsift_send, refuses_what_it_cannot_send)
{
    temp_dir dir;
    write_file_bytes(dir.file("not.wav"), {'n', 'o'});
    struct case_ {
        const char* name;
        std::string arguments;
    };
    const case_ cases[] = {
        {"no such file", "'" + dir.file("missing.wav") + "' 127.0.0.1:5004"},
        {"not a WAV file", "'" + dir.file("not.wav") + "' 127.0.0.1:5004"},
        {"port 0", VARNEL_SOURCE_DIR "/examples/chirp_vowels.wav 127.0.0.1:0"},
        {"packets too long", VARNEL_SOURCE_DIR "/examples/chirp_vowels.wav 127.0.0.1:5004 --packet-ms 513"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(voxsift() + " send " + c.arguments);
        EXPECT_NE(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

}  // namespace
