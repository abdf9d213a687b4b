// send: a WAV file as a plain RTP sender sends a call, numbered, timestamped and paced in
// real time, through the engine's own stream and codecs.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/kit/audio_input.h"
#include "analysis/kit/endpoint.h"
#include "server/engine/audio_codec.h"
#include "server/engine/media_format.h"
#include "server/engine/media_packet.h"
#include "server/engine/rtp_media_stream.h"
#include "server/engine/socket_io_service.h"
#include "server/net/ip_address.h"
#include "server/net/rtp_packet.h"
#include "server/net/socket_address.h"
#include "tools/voxsift/terminal.h"
#include "tools/voxsift/tool.h"

namespace {

constexpr std::uint32_t SAMPLES_PER_MS = 8;

struct send_options {
    std::string file;
    std::string remote;
    std::string codec = "pcmu";
    std::uint32_t packet_ms = 20;
    std::uint32_t ssrc = 0;
    bool ssrc_given = false;
};

// The stream that sends: the engine's plain RTP stream, bound to any local address of the
// remote's family, sending to the remote.
class sender {
public:
    ~sender() { stream.destroy(); }

    bool open(const socket_address& remote, std::string& why)
    {
        const ip_address any(remote.get_address().is_ipv6() ? "::" : "0.0.0.0");
        const socket_address local(&any, 0);
        if (!stream.set_local_address(&local) || !stream.create(&service)) {
            why = "could not bind a UDP socket to send from";
            return false;
        }
        stream.set_remote_address(&remote);
        return true;
    }
    // One packet of `size` bytes of samples; false when the engine did not send it.
    bool send(const media_format& format, const audio_codec& codec, rtp_packet& rtp, const unsigned char* pcm,
              std::uint32_t size)
    {
        std::uint8_t payload[8192];
        const std::uint32_t encoded = codec.encode(pcm, size, payload, sizeof payload);
        if (encoded == 0) return false;
        rtp.set_payload(payload, encoded);
        media_packet packet;
        packet.set_binded_media_format(&format);
        packet.set_binded_audio_codec(&codec);
        packet.set_binded_rtp_packet(&rtp);
        packet.set_data(payload, encoded);
        const std::uint64_t before = stream.get_sent_count();
        stream.send_packet(&packet);
        return stream.get_sent_count() != before;
    }
    std::uint16_t local_port() const { return stream.get_local_port(); }

private:
    socket_io_service service;
    rtp_media_stream stream{"send", nullptr};
};

struct sent_call {
    std::uint64_t packets = 0;
    std::uint64_t bytes = 0;
    bool interrupted = false;
};

// Reads and sends the samples packet by packet, each at its time from the first on.
bool stream_the_file(audio_input& input, sender& out, const media_format& format, const send_options& o,
                     sent_call& sent, std::string& why)
{
    std::mt19937 random{std::random_device{}()};
    rtp_packet rtp;
    rtp.set_version(2);
    rtp.set_payload_type(format.get_payload_type());
    rtp.set_ssrc(o.ssrc_given ? o.ssrc : static_cast<std::uint32_t>(random()));
    // A random first number and timestamp, as RFC 3550 has senders start.
    auto sequence = static_cast<std::uint16_t>(random());
    auto timestamp = static_cast<std::uint32_t>(random());
    const audio_codec& codec = *audio_codec::from_payload_type(format.get_payload_type());
    std::vector<unsigned char> pcm(o.packet_ms * SAMPLES_PER_MS * 2);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const std::size_t got = input.read_fully(pcm.data(), pcm.size()) & ~std::size_t{1};
        if (got == 0) return input.finish(why);
        std::this_thread::sleep_until(start + std::chrono::milliseconds(sent.packets * o.packet_ms));
        if (terminal::interrupted()) {
            sent.interrupted = true;
            return true;
        }
        rtp.set_sequence_number(sequence++);
        rtp.set_timestamp(timestamp);
        timestamp += static_cast<std::uint32_t>(got / 2);
        if (!out.send(format, codec, rtp, pcm.data(), static_cast<std::uint32_t>(got))) {
            why = "the engine did not send packet " + std::to_string(sent.packets + 1);
            return false;
        }
        ++sent.packets;
        sent.bytes += got;
    }
}

int run_send(const send_options& o)
{
    socket_address remote;
    std::string why;
    if (!parse_endpoint(o.remote, 1, remote, why)) return tool_fail(why);
    const media_format* format = media_format::from_encoding_name(o.codec.c_str());
    if (format == nullptr) return tool_fail("unknown codec '" + o.codec + "'");
    audio_input input;
    if (!input.open_wav(o.file, why)) return tool_fail(why);
    sender out;
    if (!out.open(remote, why)) return tool_fail(why);
    terminal::catch_interrupt();
    sent_call sent;
    if (!stream_the_file(input, out, *format, o, sent, why)) return tool_fail(why);
    if (const std::string warning = input.warning(); !warning.empty()) tool_warn(warning);
    std::printf("sent %llu RTP packet%s of %s (%.2f s of audio, %u ms each) to %s from port %u%s\n",
                static_cast<unsigned long long>(sent.packets), sent.packets == 1 ? "" : "s", format->get_encoding_name(),
                static_cast<double>(sent.bytes) / (2000.0 * SAMPLES_PER_MS), o.packet_ms, remote.to_string().c_str(),
                static_cast<unsigned>(out.local_port()), sent.interrupted ? ", interrupted" : "");
    return 0;
}

}  // namespace

void register_send_command(CLI::App& app, tool_context& ctx)
{
    auto options = std::make_shared<send_options>();
    CLI::App* cmd = app.add_subcommand(
        "send", "Sends a WAV file of 8 kHz 16-bit mono audio as an RTP call, in real time: numbered, timestamped "
                "packets of PCMU or PCMA");
    cmd->add_option("file", options->file, "WAV file (8000 Hz mono 16-bit PCM, as voxsift check accepts; '-' for "
                                           "standard input)")
        ->required();
    cmd->add_option("remote", options->remote, "Where to send: ADDR:PORT, as 127.0.0.1:5004, [::1]:5004 or localhost:5004")
        ->required();
    cmd->add_option("--codec", options->codec, "Payload: pcmu (type 0) or pcma (type 8)")
        ->check(CLI::IsMember({"pcmu", "pcma"}, CLI::ignore_case))
        ->capture_default_str();
    cmd->add_option("--packet-ms", options->packet_ms, "Milliseconds of audio in each packet, one packet every as many")
        ->check(whole_number(1, 512))
        ->capture_default_str();
    cmd->add_option("--ssrc", options->ssrc, "The packets' SSRC (default: a random one, as are the first sequence "
                                             "number and timestamp)")
        ->check(whole_number(0, 0xFFFFFFFFu))
        ->each([options](const std::string&) { options->ssrc_given = true; });
    cmd->footer("The last packet carries what is left of the file. Ctrl-C stops sending.");
    cmd->callback([options, &ctx] {
        ctx.exit_code = run_guarded("sending '" + options->file + "'", [&] { return run_send(*options); });
    });
}
