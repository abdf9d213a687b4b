#include <chrono>
#include <ctime>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "analysis/exports/voxsift.h"
#include "common/log/global_log.h"
#include "common/threading/thread.h"
#include "server/engine/rtp_media_stream.h"
#include "server/engine/socket_io_service.h"
#include "server/net/socket_address.h"
#include "tools/voxsift/endpoint.h"
#include "tools/voxsift/terminal.h"
#include "tools/voxsift/tool.h"
#include "tools/voxsift/tool_stream.h"
#include "tools/voxsift/wav_writer.h"

namespace {

constexpr std::uint32_t BYTES_PER_SECOND = 1000 * VOXSIFT_BYTES_PER_MS;
constexpr std::uint32_t MAX_SECONDS = 86400;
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

// When the output cannot be written at the end after all, the audio goes to a file of
// its own in the current folder, else in the temporary one; its name, or empty.
std::string save_elsewhere(const unsigned char* pcm, std::uint32_t size)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    const std::string name = std::string("voxsift-recording-") + stamp + ".wav";
    std::error_code ec;
    const std::filesystem::path folders[] = {".", std::filesystem::temp_directory_path(ec)};
    for (const std::filesystem::path& folder : folders) {
        if (folder.empty()) continue;
        const std::string path = (folder / name).string();
        std::string why;
        if (!std::filesystem::exists(path, ec) && write_wav(path, pcm, size, why)) return path;
    }
    return "";
}

int run_record(const record_options& o)
{
    socket_address local;
    std::string why;
    if (!parse_endpoint(o.listen, 0, local, why)) return tool_fail(why);

    const std::uint32_t capacity = o.seconds * BYTES_PER_SECOND;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[capacity]);
    if (!buffer) return tool_fail("no memory for " + std::to_string(o.seconds) + " seconds of audio");

    // Refused now rather than after the whole recording; a file made here and left
    // without audio is taken away again.
    bool created = false;
    if (!probe_output_file(o.output, created, why)) return tool_fail(why);
    struct remove_unused {
        const std::string& path;
        bool armed;
        ~remove_unused()
        {
            if (armed) std::remove(path.c_str());
        }
    } unused{o.output, created};

    // The libraries' own messages (a lossy network's sequence warnings among them) only
    // with --verbose or --log-dir: the tool says itself what went wrong.
    socket_io_service service;
    tool_stream stream;
    if (!stream.open("record", &service, local, why)) return tool_fail(why);
    rtp_media_stream* s = stream.get();
    if (voxsift_stream_start_collect(s, buffer.get(), capacity) != 1) return tool_fail("could not start collecting");
    terminal::catch_interrupt();
    if (!service.start()) return tool_fail("could not start the receiving thread");
    std::fprintf(stderr, "voxsift: listening on %s for %u s\n", s->get_local_address().to_string().c_str(), o.seconds);
    std::fflush(stderr);

    const bool live = terminal::stderr_is_terminal();
    const auto start = std::chrono::steady_clock::now();
    const char* reason = "time is up";
    double elapsed = 0;
    for (std::uint32_t poll = 0;; ++poll) {
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Read while the buffer still collects: such a read does not clear the collector.
        const std::uint32_t bytes = voxsift_stream_get_collected(s, 0);
        if (live && poll % POLLS_PER_STATUS == 0) show_status(elapsed, s->get_received_count(), bytes);
        if (bytes >= capacity) {
            reason = "the buffer is full";
            break;
        }
        if (terminal::interrupted()) {
            reason = "interrupted";
            break;
        }
        if (elapsed >= o.seconds) break;
        thread::sleep(POLL_MS);
    }
    voxsift_stream_stop_collect(s, 0);
    const std::uint32_t collected = voxsift_stream_get_collected(s, 0);
    service.stop();
    const std::uint64_t packets = s->get_received_count();
    if (live) {
        show_status(elapsed, packets, collected);
        std::fputc('\n', stderr);
    }

    // With the WAV file on standard output the totals go to standard error.
    std::FILE* report = o.output == "-" ? stderr : stdout;
    std::fprintf(report, "recorded %llu packets, %u bytes (%.2f s of audio) in %.1f s, %s\n",
                 static_cast<unsigned long long>(packets), collected,
                 static_cast<double>(collected) / BYTES_PER_SECOND, elapsed, reason);
    std::fflush(report);
    if (collected == 0) return tool_fail("no audio was received; '" + o.output + "' was not written");
    unused.armed = false;
    if (!write_wav(o.output, buffer.get(), collected, why)) {
        if (created) std::remove(o.output.c_str());
        const std::string elsewhere = save_elsewhere(buffer.get(), collected);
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
        ->check(whole_number(1, MAX_SECONDS));
    cmd->add_option("-o,--output", options->output,
                    "WAV file to write ('-' for standard output); checked before listening")
        ->required();
    cmd->callback([options, &ctx] {
        ctx.exit_code = run_guarded("recording to '" + options->output + "'", [&] { return run_record(*options); });
    });
}
