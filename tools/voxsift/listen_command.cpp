#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "common/threading/thread.h"
#include "server/engine/rtp_media_stream.h"
#include "tools/voxsift/call_collector.h"
#include "tools/voxsift/feature_writer.h"
#include "tools/voxsift/frame_analysis.h"
#include "tools/voxsift/output_file.h"
#include "tools/voxsift/terminal.h"
#include "tools/voxsift/tool.h"
#include "tools/voxsift/wav_writer.h"
#include "tools/voxsift/wisdom_cache.h"

namespace {

constexpr std::uint32_t MAX_SECONDS = 86400;
// The collected count is looked at this often: a frame's line follows the packet that
// completed it by about half of it.
constexpr std::uint32_t POLL_MS = 1;
constexpr double STATUS_SECONDS = 0.1;  // the live line changes ten times a second
// Frames analysed in one call when many are waiting (after a stall of the output): the
// memory of a call stays small.
constexpr std::uint64_t FRAMES_PER_CALL = 256;

struct listen_options {
    std::string address;
    std::uint32_t seconds = 0;
    unsigned int features = 20;
    unsigned int frame_ms = 20;
    std::string output = "-";
    std::string format;  // empty: from the output's name, else csv
    std::string wav;
};

// The level of a frame's samples in dB below full scale; -inf for silence.
double level_of(const unsigned char* pcm, std::size_t bytes)
{
    double sum = 0;
    const std::size_t samples = bytes / VOXSIFT_BYTES_PER_SAMPLE;
    for (std::size_t i = 0; i < samples; ++i) {
        const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
        sum += static_cast<double>(sample) * sample;
    }
    return samples == 0 || sum == 0 ? -INFINITY : 10 * std::log10(sum / samples / (32768.0 * 32768.0));
}

// The frames of the collected audio, each analysed and written once its bytes are all
// there. A frame's values depend on its own bytes alone, so the newest frame goes to the
// analysis with one byte of ours after it rather than waiting for the next packet.
class live_frames {
public:
    live_frames(unsigned int features, unsigned int frame_ms, feature_writer& writer)
        : features(features), frame_ms(frame_ms), frame_bytes(voxsift_frame_bytes(frame_ms)), writer(writer)
    {
    }

    // Plans the transform now, so the first frame's line does not wait for FFTW to measure.
    void plan()
    {
        std::vector<unsigned char> silence(frame_bytes + 1);
        std::vector<double> values(features);
        unsigned int count = 0;
        analyze_mem_to_mem(silence.data(), static_cast<unsigned int>(silence.size()), features, frame_ms,
                           values.data(), &count);
    }

    // Analyses and writes every frame that lies within the first `collected` bytes of audio
    // and was not written yet; false with one sentence in why.
    bool catch_up(const unsigned char* audio, std::uint32_t collected, std::string& why)
    {
        const std::uint64_t complete = collected / frame_bytes;
        while (done < complete) {
            const std::uint64_t count = std::min(complete - done, FRAMES_PER_CALL);
            const std::size_t length = static_cast<std::size_t>(count * frame_bytes);
            const unsigned char* first = audio + done * frame_bytes;
            bytes.assign(first, first + length);
            bytes.push_back(0);
            values.resize(static_cast<std::size_t>(count * features));
            unsigned int written = 0;
            if (analyze_mem_to_mem(bytes.data(), static_cast<unsigned int>(bytes.size()), features, frame_ms,
                                   values.data(), &written) != 1) {
                // The arguments are checked: only memory for the analysis can be missing.
                why = "out of memory while analysing the call";
                return false;
            }
            if (!writer.write(values.data(), static_cast<std::size_t>(count), why)) return false;
            level = level_of(bytes.data() + length - frame_bytes, frame_bytes);
            done += count;
        }
        return true;
    }

    std::uint64_t frames() const { return done; }
    double last_level() const { return level; }

private:
    const unsigned int features;
    const unsigned int frame_ms;
    const std::uint64_t frame_bytes;
    feature_writer& writer;
    std::uint64_t done = 0;
    double level = -INFINITY;
    std::vector<unsigned char> bytes;  // the frames of one call and the byte after them
    std::vector<double> values;
};

void show_status(double seconds, const rtp_media_stream& counters, double level)
{
    // Written out, since C runtimes spell infinity differently.
    char level_text[16] = "  -inf";
    if (std::isfinite(level)) std::snprintf(level_text, sizeof level_text, "%6.1f", level);
    std::fprintf(stderr, "\rlistening: %7.1f s, %llu packets, %llu lost, level %s dBFS ", seconds,
                 static_cast<unsigned long long>(counters.get_received_count()),
                 static_cast<unsigned long long>(counters.get_lost_count()), level_text);
    std::fflush(stderr);
}

int run_listen(const listen_options& o)
{
    if (o.output == "-" && o.wav == "-")
        return tool_usage_fail("the features and the audio cannot both go to standard output");
    if (const std::string w = frame_analysis::filter_count_warning(o.features, o.frame_ms); !w.empty()) tool_warn(w);

    call_collector call;
    std::string why;
    if (!call.prepare(o.address, o.seconds, why)) return tool_fail(why);

    // Both outputs are tried before listening, so a bad name costs no call; the WAV file
    // is left as it was unless the audio is saved.
    output_file wav_out;
    if (!o.wav.empty() && !open_wav_output(wav_out, o.wav, why)) return tool_fail(why);
    const e_feature_format format = o.format == "npy"   ? e_feature_format::npy
                                    : o.format == "csv" ? e_feature_format::csv
                                                        : feature_writer::format_for_name(o.output);
    // A reader that closes its end of the features (`| head`) ends the listening; the
    // audio is still saved.
    output_file::keep_writes_to_a_closed_pipe_failing();
    feature_writer writer;
    if (!writer.open(o.output, format, o.features, feature_writer::UNKNOWN_FRAMES, true, why)) return tool_fail(why);

    wisdom_cache cache;
    cache.load();
    live_frames frames(o.features, o.frame_ms, writer);
    frames.plan();

    if (!call.start("listen", why)) {
        writer.abandon();
        return tool_fail(why);
    }
    // The live line would land among the lines of features on a terminal.
    const bool live = terminal::stderr_is_terminal() && !(o.output == "-" && terminal::stdout_is_terminal());
    const auto start = std::chrono::steady_clock::now();
    const char* reason = "time is up";
    std::string failed;
    double elapsed = 0, next_status = 0;
    std::uint32_t bytes = 0;
    // The count is read when a packet came since the last look or the one before: a packet
    // is counted as received just before its audio is collected.
    std::uint64_t seen_packets = 0;
    bool look_again = true;
    for (;;) {
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::uint64_t packets = call.counters().get_received_count();
        if (packets != seen_packets || look_again) {
            look_again = packets != seen_packets;
            seen_packets = packets;
            bytes = call.collected();
            if (!frames.catch_up(call.audio(), bytes, failed)) {
                reason = "the output failed";
                break;
            }
        }
        if (live && elapsed >= next_status) {
            show_status(elapsed, call.counters(), frames.last_level());
            next_status = elapsed + STATUS_SECONDS;
        }
        if (const char* why_end = call.end_reason(bytes, elapsed)) {
            reason = why_end;
            break;
        }
        thread::sleep(POLL_MS);
    }
    const std::uint32_t collected = call.stop();
    if (failed.empty() && !frames.catch_up(call.audio(), collected, failed)) reason = "the output failed";
    if (!failed.empty() && writer.reader_went_away()) reason = "the reader of the features went away";
    if (live) {
        show_status(elapsed, call.counters(), frames.last_level());
        std::fputc('\n', stderr);
    }
    std::fprintf(stderr, "received %llu packets (%llu lost), %u bytes (%.2f s of audio) in %.1f s, %s; %llu frames\n",
                 static_cast<unsigned long long>(call.counters().get_received_count()),
                 static_cast<unsigned long long>(call.counters().get_lost_count()), collected,
                 static_cast<double>(collected) / call_collector::BYTES_PER_SECOND, elapsed, reason,
                 static_cast<unsigned long long>(frames.frames()));
    call.report_dropped(stderr);
    std::fflush(stderr);
    cache.save();

    if (collected == 0) {
        writer.abandon();
        return tool_fail("no audio was received; nothing was written");
    }
    // The call's audio is kept whatever became of the features. A reader that went away
    // took what it wanted: that is no failure.
    int status = 0;
    if (!failed.empty() || !writer.close(failed)) {
        writer.abandon();
        if (!writer.reader_went_away()) status = tool_fail(failed);
    }
    if (o.wav.empty()) return status;
    if (!write_wav(wav_out, call.audio(), collected, why) || !wav_out.commit(why)) {
        wav_out.abandon();
        const std::string elsewhere = save_recording_elsewhere(call.audio(), collected);
        if (elsewhere.empty()) return tool_fail(why + ", and no other file could be made for the audio");
        return tool_fail(why + "; the audio is saved as '" + elsewhere + "'");
    }
    return status;
}

}  // namespace

void register_listen_command(CLI::App& app, tool_context& ctx)
{
    auto options = std::make_shared<listen_options>();
    CLI::App* cmd = app.add_subcommand(
        "listen", "Prints the log mel filter-bank energies of the PCMU or PCMA audio an RTP peer sends, one line per "
                  "frame as soon as the frame's audio has arrived");
    cmd->add_option("address", options->address,
                    "Local ADDR:PORT to receive on, as 127.0.0.1:5004, 0.0.0.0:5004, or [::]:5004 for IPv6 and "
                    "IPv4; port 0 picks a free port, which it prints")
        ->required();
    cmd->add_option("--seconds", options->seconds,
                    "Longest call; also the size of the buffer, and the end once it is full")
        ->required()
        ->check(whole_number(1, MAX_SECONDS));
    cmd->add_option("--features", options->features, "Values per frame (mel filters)")
        ->check(whole_number(1, 4096))
        ->capture_default_str();
    cmd->add_option("--frame-ms", options->frame_ms,
                    "Frame length in milliseconds; each frame is written once all its audio has arrived")
        ->check(whole_number(1, 60000))
        ->capture_default_str();
    cmd->add_option("-o,--output", options->output,
                    "Output of the features ('-' for standard output, flushed line by line); a file takes its "
                    "place when listening ends")
        ->capture_default_str();
    cmd->add_option("--format", options->format,
                    "csv, or npy for a NumPy array of float64, frames x features (default: npy for an output "
                    "named *.npy or *.NPY, else csv)")
        ->check(CLI::IsMember({"csv", "npy"}));
    cmd->add_option("--wav", options->wav,
                    "Also saves the audio as an 8 kHz 16-bit mono WAV file ('-' for standard output); voxsift "
                    "analyze of that file writes the same lines, but for a last frame that ends exactly at the end "
                    "of the audio");
    cmd->footer("Ends after --seconds, when the buffer is full, on Ctrl-C or when the reader of the features closes "
                "its end of a pipe; then the outputs are complete and the totals go to standard error. On a terminal a live line shows seconds, packets, lost packets and "
                "the level of the last frame. It takes the first sender it hears, as record does.");
    cmd->callback([options, &ctx] {
        ctx.exit_code = run_guarded("listening on " + options->address, [&] { return run_listen(*options); });
    });
}
