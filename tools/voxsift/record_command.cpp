#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "analysis/kit/output_file.h"
#include "analysis/kit/wav_writer.h"
#include "common/threading/thread.h"
#include "server/engine/rtp_media_stream.h"
#include "tools/voxsift/call_collector.h"
#include "tools/voxsift/terminal.h"
#include "tools/voxsift/tool.h"

namespace {

constexpr std::uint32_t POLL_MS = 20;
constexpr std::uint32_t POLLS_PER_STATUS = 5;  // the live line changes ten times a second

struct record_options {
    std::string listen;
    std::uint32_t seconds = 0;
    std::string output;
};

void show_status(double seconds, std::uint64_t packets, std::uint32_t bytes)
{
    std::fprintf(stderr, "\rrecording: %7.1f s, %llu packets, %u bytes ", seconds,
                 static_cast<unsigned long long>(packets), bytes);
    std::fflush(stderr);
}

int run_record(const record_options& o)
{
    call_collector call;
    std::string why;
    if (!call.prepare(o.listen, o.seconds, why)) return tool_fail(why);

    // Refused now rather than after the whole recording; the output is left as it was
    // unless the recording is saved.
    output_file out;
    if (!open_wav_output(out, o.output, why)) return tool_fail(why);

    if (!call.start("record", why)) return tool_fail(why);
    const bool live = terminal::stderr_is_terminal();
    const auto start = std::chrono::steady_clock::now();
    const char* reason = "time is up";
    double elapsed = 0;
    for (std::uint32_t poll = 0;; ++poll) {
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::uint32_t bytes = call.collected();
        if (live && poll % POLLS_PER_STATUS == 0) show_status(elapsed, call.counters().get_received_count(), bytes);
        if (const char* why_end = call.end_reason(bytes, elapsed)) {
            reason = why_end;
            break;
        }
        thread::sleep(POLL_MS);
    }
    const std::uint32_t collected = call.stop();
    const std::uint64_t packets = call.counters().get_received_count();
    if (live) {
        show_status(elapsed, packets, collected);
        std::fputc('\n', stderr);
    }

    // With the WAV file on standard output the totals go to standard error.
    std::FILE* report = o.output == "-" ? stderr : stdout;
    std::fprintf(report, "recorded %llu packets, %u bytes (%.2f s of audio) in %.1f s, %s\n",
                 static_cast<unsigned long long>(packets), collected,
                 static_cast<double>(collected) / call_collector::BYTES_PER_SECOND, elapsed, reason);
    call.report_dropped(report);
    std::fflush(report);
    if (collected == 0) return tool_fail("no audio was received; '" + o.output + "' was not written");
    if (!write_wav(out, call.audio(), collected, why) || !out.commit(why)) {
        out.abandon();
        const std::string elsewhere = save_recording_elsewhere(call.audio(), collected);
        if (elsewhere.empty()) return tool_fail(why + ", and no other file could be made for the recording");
        return tool_fail(why + "; the recording is saved as '" + elsewhere + "'");
    }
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
                    "WAV file to write ('-' for standard output); checked before listening")
        ->required();
    cmd->callback([options, &ctx] {
        ctx.exit_code = run_guarded("recording to '" + options->output + "'", [&] { return run_record(*options); });
    });
}
