#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "analysis/kit/endpoint.h"
#include "analysis/kit/live_calls.h"
#include "server/engine/rtp_media_stream.h"
#include "tools/voxsift/call_report.h"
#include "tools/voxsift/terminal.h"
#include "tools/voxsift/tool.h"

namespace {

constexpr std::chrono::milliseconds STATUS_EVERY{100};  // the live line changes ten times a second

struct record_options {
    std::string listen;
    std::uint32_t seconds = 0;
    std::string output;
};

// Begins with a carriage return and prints no newline, so each call redraws the same line;
// run_record adds the newline after the last one.
void show_status(double seconds, std::uint64_t packets, std::uint32_t bytes)
{
    std::fprintf(stderr, "\rrecording: %7.1f s, %llu packets, %u bytes ", seconds,
                 static_cast<unsigned long long>(packets), bytes);
    std::fflush(stderr);
}

int run_record(const record_options& o)
{
    socket_address local;
    std::string why;
    if (!parse_endpoint(o.listen, 0, local, why)) return tool_fail(why);
    live_calls calls;
    if (!calls.open(local, 1, o.seconds, why)) return tool_fail(why);
    live_call& call = calls.at(0);
    // Refused now rather than after the whole recording; the output is left as it was
    // unless the recording is saved.
    if (!call.keep_audio(o.output, why)) return tool_fail(why);

    terminal::catch_interrupt();
    if (!calls.start(why)) return tool_fail(why);
    report_listening(call, o.seconds);
    const bool live = terminal::stderr_is_terminal();
    calls.serve([] { return terminal::interrupted() ? "interrupted" : nullptr; },
                [&] {
                    if (live) show_status(calls.elapsed(), call.counters().get_received_count(), call.bytes());
                },
                STATUS_EVERY);
    const double elapsed = calls.elapsed();
    const std::uint32_t collected = call.bytes();
    const std::uint64_t packets = call.counters().get_received_count();
    if (live) {
        show_status(elapsed, packets, collected);
        std::fputc('\n', stderr);
    }

    // With the WAV file on standard output the totals go to standard error.
    std::FILE* report = o.output == "-" ? stderr : stdout;
    std::fprintf(report, "recorded %llu packets, %u bytes (%.2f s of audio) in %.1f s, %s\n",
                 static_cast<unsigned long long>(packets), collected,
                 static_cast<double>(collected) / live_call::BYTES_PER_SECOND, elapsed, call.reason());
    report_dropped(report, call.counters());
    std::fflush(report);
    if (collected == 0) {
        call.abandon_audio();
        return tool_fail("no audio was received; '" + o.output + "' was not written");
    }
    if (!call.save_audio(why, "the recording")) return tool_fail(why);
    return 0;
}

}  // namespace

void register_record_command(CLI::App& app, tool_context& ctx)
{
    auto options = std::make_shared<record_options>();
    CLI::App* cmd = app.add_subcommand(
        "record", "Records the PCMU or PCMA audio an RTP peer sends into an 8 kHz 16-bit mono WAV file");
    cmd->add_option("--listen", options->listen, "Local ADDR:PORT to receive on, as 0.0.0.0:5004, or [::]:5004 for IPv6 and IPv4")
        ->required();
    cmd->add_option("--seconds", options->seconds, "Longest recording; also the size of the buffer")
        ->required()
        ->check(whole_number(option_ranges::SECONDS));
    cmd->add_option("-o,--output", options->output,
                    "WAV file to write ('-' for standard output); checked before listening, and written as the audio "
                    "comes into a temporary file beside it, which takes its name at the end")
        ->required();
    cmd->callback([options, &ctx] {
        ctx.exit_code = run_guarded("recording to '" + options->output + "'", [&] { return run_record(*options); });
    });
}
