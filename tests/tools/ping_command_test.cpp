/*
 * Points the ping command at sockets the tests open on this machine, then checks the datagrams
 * that arrive and the line the command prints. A test binds its socket first, puts the port the
 * system chose into the command line, and reads the datagrams after the command has ended. That
 * order matters: the port is unknown before the bind, and a datagram sent to an unbound port is
 * lost. The last test needs no socket, since its arguments must be refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/net/address_resolver.h"
#include "server/net/net_socket.h"
#include "server/net/socket_address.h"
#include "tests/support/run_command.h"

namespace {

constexpr std::uint32_t WAIT_MS = 5000;

std::string voxsift() { return built_program("voxsift"); }

TEST(voxsift_ping, sends_the_rtp_ping_a_standard_receiver_reads)
{
    struct case_ {
        const char* name;
        const char* ip;
        const char* bracketed;  // as written on the command line
        const char* options;
        std::uint32_t packets;
        std::uint8_t payload_type;
        std::uint8_t silence;  // the law's code of a zero sample
        const char* codec_name;
    };
    const case_ cases[] = {
        {"defaults: one PCMU packet", "127.0.0.1", "127.0.0.1", "", 1, 0, 0xFF, "PCMU"},
        {"three PCMA packets", "127.0.0.1", "127.0.0.1", "--count 3 --sleep 20 --codec pcma", 3, 8, 0xD5, "PCMA"},
        {"IPv6", "::1", "[::1]", "--count 2 --sleep 0", 2, 0, 0xFF, "PCMU"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        net_socket peer;
        const ip_address ip(c.ip);
        // Port 0 asks the system for a free port, so the test cannot collide with a port already
        // in use.
        const socket_address local(&ip, 0);
        ASSERT_TRUE(peer.bind(&local));
        const std::string target = std::string(c.bracketed) + ":" + std::to_string(peer.get_local_port());

        const command_result r = run_command(voxsift() + " ping " + target + " " + c.options);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");

        // The 12 bytes of the RTP header: version 2 without padding, extension or contributing
        // sources, then the payload type with the marker bit clear, then sequence number,
        // timestamp and source identifier, each 1. The vector is built once for the case, so each
        // packet of a run must be identical; sequence number and timestamp do not advance.
        std::vector<std::uint8_t> expected = {0x80, c.payload_type, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        // 160 samples of one byte each are 20 ms at the 8000 Hz of both codecs.
        expected.insert(expected.end(), 160, c.silence);
        socket_address source;
        for (std::uint32_t i = 0; i < c.packets; ++i) {
            std::vector<std::uint8_t> datagram(2048);
            // Cutting the buffer to the received size makes the comparison below cover the length
            // as well as the bytes.
            datagram.resize(peer.receive_from(datagram.data(), 2048, &source, WAIT_MS));
            EXPECT_EQ(datagram, expected) << "packet " << i;
        }
        std::uint8_t extra[2048];
        // The command has already ended, so a short wait is enough to notice a surplus packet; 0
        // means none came.
        EXPECT_EQ(peer.receive_from(extra, sizeof extra, nullptr, 50), 0u) << "no more than asked for";
        // source was filled in by the last packet received, so the port printed must be the one
        // the packets really came from. The target is repeated as typed, brackets included.
        EXPECT_EQ(r.out, "sent " + std::to_string(c.packets) + " RTP packet" + (c.packets == 1 ? "" : "s") + " of " +
                             c.codec_name + " silence to " + target + " from port " +
                             std::to_string(source.get_port()) + "\n");
    }
}

// A host name resolves, numeric forms first and then the system's resolver: the ping goes to
// the first address it gives for "localhost".
TEST(voxsift_ping, sends_to_a_host_name)
{
    const std::vector<ip_address> found = address_resolver::lookup("localhost");
    ASSERT_FALSE(found.empty()) << "this machine resolves no localhost";
    net_socket peer;
    const socket_address local(&found.front(), 0);
    ASSERT_TRUE(peer.bind(&local));
    const command_result r = run_command(voxsift() + " ping localhost:" + std::to_string(peer.get_local_port()));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::uint8_t datagram[2048];
    EXPECT_EQ(peer.receive_from(datagram, sizeof datagram, nullptr, WAIT_MS), 12u + 160u);
    // The line must show the numeric address the name led to, not "localhost".
    EXPECT_NE(r.out.find(" to " + peer.get_local_address().to_string() + " from port "), std::string::npos) << r.out;
}

TEST(voxsift_ping, refuses_what_it_cannot_send_to)
{
    struct case_ {
        const char* name;
        const char* arguments;
        const char* error;  // empty: CLI11's own usage error
    };
    // 65536 is one above the largest port and would become 0 if cut to 16 bits. Names under
    // .invalid are reserved never to resolve. Without brackets, ::1:5004 is itself a valid IPv6
    // address, so the port cannot be told apart.
    const case_ cases[] = {
        {"no port", "127.0.0.1", "voxsift: '127.0.0.1' is not ADDR:PORT\n"},
        {"port 0", "127.0.0.1:0", "voxsift: '0' is not a port number from 1 to 65535\n"},
        {"port too large", "127.0.0.1:65536", "voxsift: '65536' is not a port number from 1 to 65535\n"},
        {"an unknown name", "nosuchhost.invalid:5004", "voxsift: 'nosuchhost.invalid' is not an IPv4 or IPv6 address, nor a name this machine resolves\n"},
        {"IPv6 without brackets", "::1:5004", "voxsift: '::1:5004': write an IPv6 address in brackets, as [::1]:5004\n"},
        {"port 0 after brackets", "[::1]:0", "voxsift: '0' is not a port number from 1 to 65535\n"},
        {"a name in brackets", "[localhost]:5004", "voxsift: 'localhost' is not a numeric IPv4 or IPv6 address\n"},
        {"IPv4 in brackets", "[127.0.0.1]:5004", "voxsift: '[127.0.0.1]:5004' is not ADDR:PORT\n"},
        {"unknown codec", "127.0.0.1:5004 --codec gsm", ""},
        {"count 0", "127.0.0.1:5004 --count 0", ""},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(voxsift() + " ping " + c.arguments);
        EXPECT_NE(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        // A message given in the table must be the whole of standard error; for the parser's own
        // errors it is enough that something was written.
        if (c.error[0] != '\0') {
            EXPECT_EQ(r.err, c.error);
        } else {
            EXPECT_NE(r.err, "");
        }
    }
}

}  // namespace
