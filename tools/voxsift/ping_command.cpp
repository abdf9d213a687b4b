#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "analysis/exports/voxsift.h"
#include "common/log/global_log.h"
#include "server/engine/audio_codec.h"
#include "server/engine/media_format.h"
#include "server/engine/rtp_media_stream.h"
#include "server/engine/socket_io_service.h"
#include "server/net/ip_address.h"
#include "server/net/socket_address.h"
#include "analysis/kit/endpoint.h"
#include "tools/voxsift/tool.h"
#include "analysis/kit/call_stream.h"

namespace {

struct ping_options {
    std::string remote;
    std::uint32_t count = 1;
    std::uint32_t sleep_ms = 20;
    std::string codec = "pcmu";
};

int run_ping(const ping_options& o)
{
    socket_address remote;
    std::string why;
    if (!parse_endpoint(o.remote, 1, remote, why)) return tool_fail(why);
    const ip_address& address = remote.get_address();
    const media_format* format = media_format::from_encoding_name(o.codec.c_str());
    if (format == nullptr) return tool_fail("unknown codec '" + o.codec + "'");

    socket_io_service service;
    call_stream stream;
    const ip_address any(address.is_ipv6() ? "::" : "0.0.0.0");
    if (!stream.open("ping", &service, socket_address(&any, 0), why)) return tool_fail(why);
    stream.get()->set_out_media_format(format);
    stream.get()->set_out_audio_codec(audio_codec::from_payload_type(format->get_payload_type()));

    if (voxsift_stream_ping_remote(stream.get(), address.to_string().c_str(), remote.get_port(), o.count, o.sleep_ms) != 1)
        return tool_fail("the ping was not sent");
    std::printf("sent %u RTP packet%s of %s silence to %s from port %u\n", o.count, o.count == 1 ? "" : "s",
                format->get_encoding_name(), remote.to_string().c_str(),
                static_cast<unsigned>(stream.get()->get_local_port()));
    return 0;
}

}  // namespace

void register_ping_command(CLI::App& app, tool_context& ctx)
{
    auto options = std::make_shared<ping_options>();
    CLI::App* cmd = app.add_subcommand(
        "ping", "Sends identical RTP packets of 20 ms encoded silence (sequence 1, timestamp 1, SSRC 1); a receiver "
               "takes them as one packet and its repeats (voxsift send streams a call)");
    cmd->add_option("remote", options->remote, "Where to send: ADDR:PORT, as 127.0.0.1:5004, [::1]:5004 or localhost:5004")
        ->required();
    cmd->add_option("--count", options->count, "Packets to send")->check(whole_number(1, 0xFFFFFFFFu))->capture_default_str();
    cmd->add_option("--sleep", options->sleep_ms, "Milliseconds between two packets")
        ->check(whole_number(0, 3600000u))
        ->capture_default_str();
    cmd->add_option("--codec", options->codec, "Payload: pcmu (type 0) or pcma (type 8)")
        ->check(CLI::IsMember({"pcmu", "pcma"}, CLI::ignore_case))
        ->capture_default_str();
    cmd->callback([options, &ctx] {
        ctx.exit_code = run_guarded("pinging " + options->remote, [&] { return run_ping(*options); });
    });
}
