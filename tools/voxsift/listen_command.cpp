#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "analysis/kit/call_frame_source.h"
#include "analysis/kit/feature_writer.h"
#include "analysis/kit/filter_layout.h"
#include "analysis/kit/frame_pipeline.h"
#include "analysis/kit/output_file.h"
#include "analysis/kit/wav_writer.h"
#include "analysis/kit/wisdom_cache.h"
#include "server/engine/rtp_media_stream.h"
#include "tools/voxsift/call_collector.h"
#include "tools/voxsift/level_meter.h"
#include "tools/voxsift/listened_call.h"
#include "tools/voxsift/terminal.h"
#include "tools/voxsift/tool.h"

namespace {

struct listen_options {
    std::string address;
    std::uint32_t seconds = 0;
    unsigned int features = 20;
    unsigned int frame_ms = 20;
    std::string output = "-";
    std::string format;  // empty: from the output's name, else csv
    std::string wav;
};

e_feature_format format_of(const listen_options& o)
{
    if (o.format == "npy") return e_feature_format::npy;
    if (o.format == "csv") return e_feature_format::csv;
    return feature_writer::format_for_name(o.output);
}

void report_totals(const listened_call& heard, const call_collector& call, std::uint64_t frames)
{
    std::fprintf(stderr, "received %llu packets (%llu lost), %u bytes (%.2f s of audio) in %.1f s, %s; %llu frames\n",
                 static_cast<unsigned long long>(call.counters().get_received_count()),
                 static_cast<unsigned long long>(call.counters().get_lost_count()), heard.total_bytes(),
                 static_cast<double>(heard.total_bytes()) / call_collector::BYTES_PER_SECOND, heard.seconds(),
                 heard.reason(), static_cast<unsigned long long>(frames));
    call.report_dropped(stderr);
    std::fflush(stderr);
}

// The features take their place whatever became of the call; a reader that went away took
// what it wanted: that is no failure. The exit status.
int keep_the_features(feature_writer& writer, std::string& failed)
{
    if (failed.empty() && writer.close(failed)) return 0;
    writer.abandon();
    return writer.reader_went_away() ? 0 : tool_fail(failed);
}

// The call's audio is kept whatever became of the features; the exit status.
int keep_the_audio(output_file& wav_out, const call_collector& call, std::uint32_t bytes, int status)
{
    std::string why;
    if (write_wav(wav_out, call.audio(), bytes, why) && wav_out.commit(why)) return status;
    wav_out.abandon();
    const std::string elsewhere = save_recording_elsewhere(call.audio(), bytes);
    if (elsewhere.empty()) return tool_fail(why + ", and no other file could be made for the audio");
    return tool_fail(why + "; the audio is saved as '" + elsewhere + "'");
}

// Writes each frame of the call as soon as its audio is in, until the call ends; the
// reason in failed when the features could not be written, which ends the call too.
void write_the_call(listened_call& heard, frame_pipeline& pipeline, level_meter& meter, const feature_writer& writer,
                    unsigned int frame_ms, std::string& failed)
{
    call_frame_source frames(heard, frame_ms);
    if (!pipeline.run_here(frames, meter, failed))
        heard.end(writer.reader_went_away() ? "the reader of the features went away" : "the output failed");
    heard.close_live_line();
}

int run_listen(const listen_options& o)
{
    if (o.output == "-" && o.wav == "-")
        return tool_usage_fail("the features and the audio cannot both go to standard output");
    if (const std::string w = filter_layout::filter_count_warning(o.features, o.frame_ms); !w.empty()) tool_warn(w);
    call_collector call;
    std::string why;
    if (!call.prepare(o.address, o.seconds, why)) return tool_fail(why);
    // Both outputs are tried before listening, so a bad name costs no call; the WAV file
    // is left as it was unless the audio is saved.
    output_file wav_out;
    if (!o.wav.empty() && !open_wav_output(wav_out, o.wav, why)) return tool_fail(why);
    // A reader that closes its end of the features (`| head`) ends the listening; the
    // audio is still saved.
    output_file::keep_writes_to_a_closed_pipe_failing();
    feature_writer writer;
    if (!writer.open(o.output, format_of(o), o.features, feature_writer::UNKNOWN_FRAMES, true, why)) return tool_fail(why);

    wisdom_cache cache;
    cache.load();
    // Planned now, so the first frame's line does not wait for FFTW to measure.
    frame_pipeline pipeline(o.features, o.frame_ms);
    pipeline.prepare();
    if (!call.start("listen", why)) {
        writer.abandon();
        return tool_fail(why);
    }
    // The live line would land among the lines of features on a terminal.
    const bool live = terminal::stderr_is_terminal() && !(o.output == "-" && terminal::stdout_is_terminal());
    level_meter meter(writer, o.frame_ms);
    listened_call heard(call, meter, live);
    std::string failed;
    write_the_call(heard, pipeline, meter, writer, o.frame_ms, failed);
    report_totals(heard, call, pipeline.frames_done());
    cache.save();

    if (heard.total_bytes() == 0) {
        writer.abandon();
        return tool_fail("no audio was received; nothing was written");
    }
    const int status = keep_the_features(writer, failed);
    if (o.wav.empty()) return status;
    return keep_the_audio(wav_out, call, heard.total_bytes(), status);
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
        ->check(whole_number(option_ranges::SECONDS));
    cmd->add_option("--features", options->features, "Values per frame (mel filters)")
        ->check(whole_number(option_ranges::FEATURES))
        ->capture_default_str();
    cmd->add_option("--frame-ms", options->frame_ms,
                    "Frame length in milliseconds; each frame is written once all its audio has arrived")
        ->check(whole_number(option_ranges::FRAME_MS))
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
