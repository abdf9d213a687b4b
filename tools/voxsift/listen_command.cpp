/*
 * Runs listening on one port, and registers the command for one port or a range. Parsing fills a
 * shared options object, and the callback gives it to run_listen, which checks the combination and
 * picks the single call or the range. For a single call the frames go through the level meter, the
 * transform steps and a queue to the writer, so that a stalled reader does not hold up the call.
 * Outputs are opened before the call starts; once it has ended come the totals, then the fate of
 * the features, then the audio file.
 */
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "analysis/kit/endpoint.h"
#include "analysis/kit/feature_writer.h"
#include "analysis/kit/filter_layout.h"
#include "analysis/kit/live_calls.h"
#include "analysis/kit/output_file.h"
#include "analysis/kit/transform_stage.h"
#include "analysis/kit/wisdom_cache.h"
#include "server/engine/rtp_media_stream.h"
#include "tools/voxsift/call_report.h"
#include "tools/voxsift/level_meter.h"
#include "tools/voxsift/listen_options.h"
#include "tools/voxsift/queued_sink.h"
#include "tools/voxsift/step_options.h"
#include "tools/voxsift/terminal.h"
#include "tools/voxsift/tool.h"

namespace {

constexpr std::chrono::milliseconds STATUS_EVERY{100};  // the live line changes ten times a second
// What a reader of the features still gets once the call has ended, before the tool ends
// without the lines it did not take.
constexpr std::chrono::milliseconds READER_GRACE{1000};

// The 600 frames named here stand again in the text that register_listen_command gives for the
// normalisation option; the two have to agree.
const char* const LISTEN_HELP =
    "Ends after --seconds, when the buffer is full or on Ctrl-C; then the outputs are complete and the totals go to "
    "standard error. A reader of the features that stalls or fails costs the call nothing: what it did not take is "
    "counted. On a terminal a live line shows seconds, packets, lost packets and the level of the last frame. It "
    "takes the first sender it hears, as record does.\n\n"
    "The steps past the log mel values are analyze's (voxsift help analyze), in its order, taken live:\n"
    "  --mfcc N, --lifter L  each frame's cepstra, with its line\n"
    "  --deltas 1|2  a frame's line waits for the 2 (--deltas 1) or 4 (--deltas 2) frames after it, 40 or 80 ms\n"
    "                of 20 ms frames; when the call ends the last frame stands in for those beyond it, so a\n"
    "                whole call's lines are analyze --deltas of its --wav file (but for a last frame that ends\n"
    "                exactly at the end of the audio, which also changes the deltas of the frames before it)\n"
    "  --cmvn        running, unlike analyze's over the whole file: frame t less the mean of frames\n"
    "                max(0, t - 599) .. t, the last 600 up to it, divided by their standard deviation (the\n"
    "                population's; a column that does not change over them becomes 0); no line waits for it,\n"
    "                and the first frames are normalised over the few there are (the first is all 0): the\n"
    "                form of Kaldi's apply-cmvn-sliding --center=false --norm-vars=true, over exactly the last\n"
    "                600 frames and never looking ahead (no --min-cmn-window frames waited for)";

// Rewrites one line in place: the carriage return goes back to its start and no line feed follows,
// so the caller has to end the line itself, as serve_the_call does.
void show_status(const live_calls& calls, const live_call& call, const level_meter& meter)
{
    // Written out, since C runtimes spell infinity differently.
    char level_text[16] = "  -inf";
    // Read once into a local, so that the test and the print see the same value even if another
    // frame stores its level in between.
    const double level = meter.last_level();
    // An infinite level leaves the text set above. Both forms are six characters wide, as -23.46
    // becomes " -23.5", so the line keeps its length.
    if (std::isfinite(level)) std::snprintf(level_text, sizeof level_text, "%6.1f", level);
    std::fprintf(stderr, "\rlistening: %7.1f s, %llu packets, %llu lost, level %s dBFS ", calls.elapsed(),
                 static_cast<unsigned long long>(call.counters().get_received_count()),
                 static_cast<unsigned long long>(call.counters().get_lost_count()), level_text);
    // Without a line feed the text could stay in a line-buffered stream.
    std::fflush(stderr);
}

// What became of the features, after the totals: a line when not all of them were written.
// The exit status for them; `all_put` false when the output is still held by its reader.
int report_features(const queued_sink& queue, feature_writer& writer, bool all_put, std::uint64_t frames)
{
    // Three outcomes are told apart in turn: the queue failed, frames were left over without a
    // failure, or all were written. Just the last one goes on to close the writer.
    const std::uint64_t missing = queue.frames_not_written();
    if (queue.failed()) {
        // A reader that left early is told of but exits with 0; another failure exits through
        // tool_fail with the queue's own reason.
        if (writer.reader_went_away()) {
            std::fprintf(stderr, "the reader of the features went away after %llu of %llu frames\n",
                         static_cast<unsigned long long>(queue.frames_put()), static_cast<unsigned long long>(frames));
            return 0;
        }
        std::fprintf(stderr, "the features ended after %llu of %llu frames\n",
                     static_cast<unsigned long long>(queue.frames_put()), static_cast<unsigned long long>(frames));
        return tool_fail(queue.failure());
    }
    if (missing != 0) {
        std::fprintf(stderr, "not written: %llu of %llu frames, which the reader of the features did not take\n",
                     static_cast<unsigned long long>(missing), static_cast<unsigned long long>(frames));
        // With all_put false the queue's thread may still be inside a write, so the writer is not
        // touched; run_listen_one then ends the process without destroying it.
        if (all_put) writer.abandon();
        return tool_fail("the reader of the features did not take " + std::to_string(missing) + " of " +
                         std::to_string(frames) + " frames");
    }
    std::string why;
    // Closing can fail as well, and a reader that has left by then is again no failure.
    if (writer.close(why)) return 0;
    return writer.reader_went_away() ? 0 : tool_fail(why);
}

// Ends the calls on Ctrl-C, and when the reader of the features went away and no audio is
// kept: with --wav the call goes on, only its features have ended.
const char* end_asked(const queued_sink& queue, const feature_writer& writer, bool keeping_audio)
{
    // Null lets the call go on. Ctrl-C is looked at first, so it is the reason given when both
    // hold.
    if (terminal::interrupted()) return "interrupted";
    if (!keeping_audio && queue.failed() && writer.reader_went_away()) return "the reader of the features went away";
    return nullptr;
}

// The call served until it ends, its features through the queue; false when the reader
// still holds the queue's thread.
bool serve_the_call(live_calls& calls, queued_sink& queue, const feature_writer& writer, const level_meter& meter,
                    bool keeping_audio, bool live, double& elapsed)
{
    live_call& call = calls.at(0);
    // Started before serving, since frames are put to the queue while the call is served; finish
    // below is its counterpart.
    queue.start();
    // serve gets the question whether to end, the work of a status tick, and the time between
    // ticks.
    calls.serve([&] { return end_asked(queue, writer, keeping_audio); },
                [&] {
                    if (live) show_status(calls, call, meter);
                },
                STATUS_EVERY);
    // Shown once more so that the line left on the terminal has the final counts; the line feed
    // keeps the totals from landing on it.
    if (live) {
        show_status(calls, call, meter);
        std::fputc('\n', stderr);
    }
    // Taken before finish, so that its wait for the reader, up to 1000 ms, does not count as time
    // of the call.
    elapsed = calls.elapsed();
    return queue.finish(READER_GRACE);
}

// Set-up that can fail comes before the start of the call, and each failure returns at once. After
// the start the function runs through to the end, so that totals, features and audio are each
// dealt with.
int run_listen_one(const listen_options& o, const socket_address& local)
{
    live_calls calls;
    std::string why;
    if (!calls.open(local, 1, o.seconds, why)) return tool_fail(why);
    live_call& call = calls.at(0);
    // Both outputs are tried before listening, so a bad name costs no call; the WAV file
    // is left as it was unless the audio is saved.
    if (!o.wav.empty() && !call.keep_audio(o.wav, why)) return tool_fail(why);
    // A reader that closes its end of the features (`| head`) ends them, not the call.
    output_file::keep_writes_to_a_closed_pipe_failing();
    feature_writer writer;
    // The frame count is not known until the call ends, hence UNKNOWN_FRAMES. The width is that of
    // a line after the steps, which may differ from o.features. The header has to be written here,
    // before a frame can reach the writer.
    if (!writer.open(o.output, o.format_of(o.output), o.width(), feature_writer::UNKNOWN_FRAMES, true, why) ||
        !write_listen_header(o, writer, why))
        return tool_fail(why);
    // Loaded before the analysis is set up and saved after the call, which keeps its file work out
    // of the listening.
    wisdom_cache cache;
    cache.load();
    // Built from the far end, as each stage is handed the one its frames go on to: they run meter,
    // steps, queue, writer. Leaving the function takes the stages down in that same order, the
    // writer after those in front of it.
    queued_sink queue(writer);
    transform_stage steps(o.steps, o.features, queue, transform_stage::e_normalisation::running);
    // First in the chain, so the level is noted as a frame is put, even while --deltas 2 holds the
    // frame's line back for 4 more frames, 80 ms at 20 ms each.
    level_meter meter(steps, o.frame_ms);
    // The steps get their frames through the meter and are also handed over directly, since the
    // meter is only a frame sink to the call.
    call.analyse(o.features, o.frame_ms, meter, &steps);
    // From here on Ctrl-C is noticed by end_asked, which ends the call in order, with its outputs
    // completed.
    terminal::catch_interrupt();
    // The queue's thread starts only in serve_the_call, so the writer can be abandoned here
    // without asking who holds it.
    if (!calls.start(why)) {
        writer.abandon();
        return tool_fail(why);
    }
    report_listening(call, o.seconds);
    // The live line would land among the lines of features on a terminal.
    const bool live = terminal::stderr_is_terminal() && !(o.output == "-" && terminal::stdout_is_terminal());
    double elapsed = 0;
    const bool all_put = serve_the_call(calls, queue, writer, meter, !o.wav.empty(), live, elapsed);
    report_totals(call, elapsed);
    cache.save();

    int status = 0;
    // A call without audio counts as failed and leaves neither output behind. The writer is
    // abandoned only when the queue has let go of it, as in report_features.
    if (call.bytes() == 0) {
        if (all_put) writer.abandon();
        call.abandon_audio();
        status = tool_fail("no audio was received; nothing was written");
    } else {
        status = report_features(queue, writer, all_put, call.frames());
        // The audio is saved even when the features failed; a failure here replaces the status.
        if (!call.save_audio(why)) status = tool_fail(why);
    }
    // The queue's thread is done with the writer, so the destructors may run.
    if (all_put) return status;
    // The reader holds the features' thread in a write it may never finish: the process
    // ends without it, everything else done.
    std::fflush(stderr);
    // This skips destructors and exit handlers, so nothing waits for the thread still in its
    // write. Streams may stay unflushed, which is why standard error was flushed just before.
    std::_Exit(status);
}

// Refuses what cannot work before a socket or an output is opened. The filter count only warns,
// and listening goes on.
int run_listen(const listen_options& o)
{
    if (o.output == "-" && o.wav == "-")
        return tool_usage_fail("the features and the audio cannot both go to standard output");
    if (const std::string problem = o.steps.problem(o.features, feature_steps::e_naming::command_line);
        !problem.empty())
        return tool_usage_fail(problem);
    if (const std::string w = filter_layout::filter_count_warning(o.features, o.frame_ms); !w.empty()) tool_warn(w);
    socket_address first;
    std::uint32_t count = 1;
    std::string why;
    if (!parse_endpoint_range(o.address, 0, first, count, why)) return tool_fail(why);
    // For a range the output is a folder, so only --format can ask for npy, the rule open_outputs
    // follows too. One port with -o a.npy gives npy; a range with -o a.npy/ and no --format gives
    // csv.
    const bool npy = count > 1 ? o.format == "npy" : o.format_of(o.output) == e_feature_format::npy;
    if (o.header && npy) return tool_usage_fail(HEADER_WITHOUT_CSV);
    if (count > 1) return run_listen_range(o, first, count);
    return run_listen_one(o, first);
}

}  // namespace

// True without writing when no header was asked for. Call it after opening the writer and before
// the first frame.
bool write_listen_header(const listen_options& o, feature_writer& writer, std::string& why)
{
    return !o.header || writer.write_header(o.steps.csv_header(filter_layout(o.features, o.frame_ms)), why);
}

void register_listen_command(CLI::App& app, tool_context& ctx)
{
    // CLI11 fills these fields while parsing, after this function has returned; the callback's
    // copy of the pointer keeps them alive until then. ctx is held by reference and has to outlive
    // the parse.
    auto options = std::make_shared<listen_options>();
    CLI::App* cmd = app.add_subcommand(
        "listen", "Prints the log mel filter-bank energies of the PCMU or PCMA audio an RTP peer sends, one line per "
                  "frame as soon as the frame's audio has arrived");
    cmd->add_option("address", options->address,
                    "Local ADDR:PORT to receive on, as 127.0.0.1:5004, 0.0.0.0:5004, or [::]:5004 for IPv6 and "
                    "IPv4; port 0 picks a free port, which it prints; ADDR:FIRST-LAST listens to a call on each port "
                    "of the range, with -o DIR/")
        ->required();
    // Required, so the 0 in listen_options does not reach a call as its length.
    cmd->add_option("--seconds", options->seconds,
                    "Longest call; also the size of the buffer, and the end once it is full")
        ->required()
        ->check(whole_number(option_ranges::SECONDS));
    // The help shows the field's present value, 20, so it follows the default in listen_options.
    cmd->add_option("--features", options->features, "Values per frame (mel filters)")
        ->check(whole_number(option_ranges::FEATURES))
        ->capture_default_str();
    cmd->add_option("--frame-ms", options->frame_ms,
                    "Frame length in milliseconds; each frame is written once all its audio has arrived")
        ->check(whole_number(option_ranges::FRAME_MS))
        ->capture_default_str();
    cmd->add_option("-o,--output", options->output,
                    "Output of the features ('-' for standard output, flushed line by line); a file takes its "
                    "place when listening ends; for a range of ports a folder, DIR/PORT.csv for each call")
        ->capture_default_str();
    // No default is captured: an empty format means none was given, and format_of then goes by the
    // output's name.
    cmd->add_option("--format", options->format,
                    "csv, or npy for a NumPy array of float64, frames x features (default: npy for an output "
                    "named *.npy or *.NPY, else csv)")
        ->check(CLI::IsMember({"csv", "npy"}));
    cmd->add_option("--wav", options->wav,
                    "Also saves the audio as an 8 kHz 16-bit mono WAV file ('-' for standard output), written as it "
                    "comes into a temporary file beside it; voxsift analyze of that file writes the same lines, but "
                    "for a last frame that ends exactly at the end of the audio; for a range of ports a folder, "
                    "DIR/PORT.wav for each call");
    add_step_options(cmd, options->steps,
                     "Normalises each column to mean 0 and standard deviation 1 over the last 600 frames, as they "
                     "come, below");
    add_header_option(cmd, options->header);
    cmd->footer(LISTEN_HELP);
    cmd->callback([options, &ctx] {
        // The status goes into the context, which run returns once parsing is over.
        ctx.exit_code = run_guarded("listening on " + options->address, [&] { return run_listen(*options); });
    });
}
