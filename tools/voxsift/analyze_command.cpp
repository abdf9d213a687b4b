#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/audio_input.h"
#include "analysis/kit/feature_writer.h"
#include "analysis/kit/filter_layout.h"
#include "analysis/kit/frame_pipeline.h"
#include "analysis/kit/input_frames.h"
#include "analysis/kit/output_file.h"
#include "analysis/kit/processors.h"
#include "analysis/kit/wisdom_cache.h"
#include "tools/voxsift/export_analysis.h"
#include "tools/voxsift/side_by_side.h"
#include "tools/voxsift/terminal.h"
#include "tools/voxsift/tool.h"

namespace {

struct analyze_options {
    std::vector<std::string> wav_files;
    std::string raw_file;
    unsigned int features = 20;
    unsigned int frame_ms = 20;
    std::string output = "-";
    std::string format;  // empty: from the output's name, else csv
    unsigned int jobs = 0;
    bool header = false;
};

// One input analysed and written, run by run: the same path for a single file and for
// each file of a batch. A damaged input is still analysed, with a sentence in warning.
bool analyse_one(const std::string& input, bool raw, const analyze_options& o, unsigned int jobs,
                 const std::string& output, e_feature_format format, double& seconds, std::string& warning,
                 std::string& why)
{
    audio_input in;
    feature_writer writer;
    try {
        if (!(raw ? in.open_raw(input, why) : in.open_wav(input, why))) return false;
        const std::unique_ptr<i_frame_source> frames = input_frames::of(in, o.frame_ms, terminal::interrupted);
        bool ok = input_frames::hold_a_frame(in, o.frame_ms, why);
        const std::uint64_t known = frames->frames_known();
        const std::uint64_t expected = known != i_frame_source::UNKNOWN_FRAMES ? known : feature_writer::UNKNOWN_FRAMES;
        // From a pipe every run is passed on as soon as it is written.
        ok = ok && writer.open(output, format, o.features, expected, !in.sample_bytes_known(), why);
        ok = ok && (!o.header || writer.write_header(filter_layout(o.features, o.frame_ms).csv_header(), why));
        frame_pipeline pipeline(o.features, o.frame_ms, export_analysis::make);
        ok = ok && pipeline.run(*frames, writer, jobs, why);
        warning = in.warning();
        seconds = static_cast<double>(in.bytes_read()) / (1000.0 * VOXSIFT_BYTES_PER_MS);
        if (!ok) {
            writer.abandon();
            return false;
        }
        return writer.close(why);
    } catch (const std::bad_alloc&) {
        writer.abandon();
        why = "out of memory while analysing " + in.shown();
        return false;
    }
}

e_feature_format chosen_format(const analyze_options& o)
{
    if (o.format == "npy") return e_feature_format::npy;
    if (o.format == "csv") return e_feature_format::csv;
    return feature_writer::format_for_name(o.output);
}

// Status line of a batch on a terminal: files done of all, audio seconds, speed.
class batch_progress {
public:
    batch_progress(std::size_t total, bool live) : total(total), live(live), start(std::chrono::steady_clock::now()) {}

    void done(double audio_seconds)
    {
        std::lock_guard<std::mutex> hold(lock);
        ++finished;
        seconds += audio_seconds;
        show();
    }

    // Errors and warnings of a batch go through here, so they never land inside the status line.
    void fail(const std::string& sentence)
    {
        std::lock_guard<std::mutex> hold(lock);
        ++finished;
        ++failed;
        if (live) std::fputs("\r\033[K", stderr);
        tool_fail(sentence);
        show();
    }

    void warn(const std::string& sentence)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (live) std::fputs("\r\033[K", stderr);
        tool_warn(sentence);
        show();
    }

    void end()
    {
        std::lock_guard<std::mutex> hold(lock);
        if (live) std::fputc('\n', stderr);
    }

    std::size_t failures() const { return failed; }
    std::size_t completed() const { return finished - failed; }

private:
    void show()
    {
        if (!live) return;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "\r\033[Kanalysed %zu of %zu files, %.1f s of audio, %.0fx real time", finished, total,
                     seconds, elapsed > 0 ? seconds / elapsed : 0.0);
        std::fflush(stderr);
    }

    std::mutex lock;
    const std::size_t total;
    const bool live;
    const std::chrono::steady_clock::time_point start;
    std::size_t finished = 0, failed = 0;
    double seconds = 0;
};

// An output folder: one that exists, or a name ending in a separator, which is made.
bool names_a_folder(const std::string& output)
{
    std::error_code ec;
    return std::filesystem::is_directory(output, ec) || !std::filesystem::path(output).has_filename();
}

int run_batch(const analyze_options& o)
{
    namespace fs = std::filesystem;
    if (o.output == "-") return tool_fail("several input files need -o DIR, the folder for their outputs");
    for (const std::string& input : o.wav_files)
        if (input == "-" && o.wav_files.size() > 1)
            return tool_fail("standard input cannot be one of several inputs; give it alone");
    std::error_code ec;
    if (fs::exists(o.output, ec) && !fs::is_directory(o.output, ec))
        return tool_fail("'" + o.output + "' is not a directory; several input files need -o DIR");
    if (!names_a_folder(o.output))
        return tool_fail("the folder '" + o.output + "' does not exist; several input files need -o DIR, an existing "
                         "folder, or DIR/ to create it");
    fs::create_directories(o.output, ec);
    if (ec) return tool_fail("could not create the directory '" + o.output + "' (" + ec.message() + ")");

    const e_feature_format format = o.format == "npy" ? e_feature_format::npy : e_feature_format::csv;
    const std::string ending = format == e_feature_format::npy ? ".npy" : ".csv";
    std::vector<std::string> outputs;
    std::map<std::string, std::string> taken;  // output -> its input
    for (const std::string& input : o.wav_files) {
        const std::string output = (fs::path(o.output) / fs::path(input).stem()).string() + ending;
        const auto [at, fresh] = taken.emplace(output, input);
        if (!fresh) return tool_fail("'" + at->second + "' and '" + input + "' would both write '" + output + "'");
        outputs.push_back(output);
    }

    wisdom_cache cache;
    cache.load();
    const unsigned int jobs = static_cast<unsigned int>(std::min<std::size_t>(
        o.jobs != 0 ? o.jobs : processors::usable(), o.wav_files.size()));
    batch_progress progress(o.wav_files.size(), terminal::stderr_is_terminal());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; !terminal::interrupted() && (i = next++) < o.wav_files.size();) {
            double seconds = 0;
            std::string warning, why;
            // Files side by side, or a lone file's frames side by side.
            const unsigned int threads = o.wav_files.size() == 1 ? o.jobs : 1;
            const bool ok = analyse_one(o.wav_files[i], false, o, threads, outputs[i], format, seconds, warning, why);
            if (!warning.empty()) progress.warn(warning);
            if (ok)
                progress.done(seconds);
            else
                progress.fail(why);
        }
    };
    // Each worker takes the next file until none is left.
    run_side_by_side(jobs, [&](std::size_t) { work(); });
    progress.end();
    cache.save();
    if (terminal::interrupted()) return tool_fail("interrupted; " + std::to_string(progress.completed()) + " of " +
                                                  std::to_string(o.wav_files.size()) + " files were analysed");
    if (progress.failures() != 0)
        return tool_fail(std::to_string(progress.failures()) + " of " + std::to_string(o.wav_files.size()) +
                         " files failed");
    return 0;
}

int run_analyze(const analyze_options& o)
{
    // Ctrl-C stops the analysis of files with their temporary outputs removed. Standard
    // input is left to end the process as it always did: the wait for its bytes cannot be cut short everywhere.
    const bool from_standard_input = o.raw_file == "-" || (o.wav_files.size() == 1 && o.wav_files[0] == "-");
    if (!from_standard_input) terminal::catch_interrupt();
    if (o.wav_files.empty() == o.raw_file.empty())
        return tool_usage_fail("give either WAV files or --raw FILE, not both and not neither");
    // A folder as output takes one file as well as many.
    const bool batch =
        o.wav_files.size() > 1 || (o.wav_files.size() == 1 && o.wav_files[0] != "-" && names_a_folder(o.output));
    if (o.header && (batch ? o.format == "npy" : chosen_format(o) == e_feature_format::npy))
        return tool_usage_fail("--header names the columns of CSV output; a .npy array has none");
    if (const std::string w = filter_layout::filter_count_warning(o.features, o.frame_ms); !w.empty()) tool_warn(w);
    if (batch) return run_batch(o);

    wisdom_cache cache;
    cache.load();
    const bool raw = !o.raw_file.empty();
    double seconds = 0;
    std::string warning, why;
    const bool ok = analyse_one(raw ? o.raw_file : o.wav_files[0], raw, o, o.jobs, o.output, chosen_format(o),
                                seconds, warning, why);
    if (!warning.empty()) tool_warn(warning);
    cache.save();
    return ok ? 0 : tool_fail(why);
}

}  // namespace

void register_analyze_command(CLI::App& app, tool_context& ctx)
{
    auto options = std::make_shared<analyze_options>();
    CLI::App* cmd = app.add_subcommand("analyze", "Prints the log mel filter-bank energies of audio, one line per frame");
    cmd->add_option("files", options->wav_files,
                    "WAV files, 8000 Hz mono 16-bit PCM ('-' for standard input; or use --raw); several go with "
                    "-o DIR");
    cmd->add_option("--raw", options->raw_file,
                    "Headerless signed 16-bit little-endian 8 kHz mono PCM ('-' for standard input)");
    cmd->add_option("--features", options->features,
                    "Values per frame (mel filters; voxsift filters lists their bands); plot draws 40 by default, "
                    "for a picture of finer rows")
        ->check(whole_number(option_ranges::FEATURES))
        ->capture_default_str();
    cmd->add_option("--frame-ms", options->frame_ms,
                    "Frame length in milliseconds; a frame is analysed only when at least one byte follows it")
        ->check(whole_number(option_ranges::FRAME_MS))
        ->capture_default_str();
    cmd->add_option("-o,--output", options->output,
                    "Output file ('-' for standard output); for several files the folder DIR that receives "
                    "DIR/NAME.csv (or .npy) for each: a folder that exists, or DIR/ to create it")
        ->capture_default_str();
    cmd->add_option("--format", options->format,
                    "csv, or npy for a NumPy array of float64, frames x features (default: npy for an output "
                    "named *.npy or *.NPY, else csv)")
        ->check(CLI::IsMember({"csv", "npy"}));
    cmd->add_flag("--header", options->header,
                  "Writes a first CSV line naming the columns, filter_K_CENTREHz (off by default, so that "
                  "numpy.loadtxt reads the output as it is)");
    cmd->add_option("-j,--jobs", options->jobs,
                    "Threads: for one long input, runs of frames analysed at once; for several files, files "
                    "at once (default: the processors this process may use, and for one input at most one per "
                    "1024 frames)")
        ->check(whole_number(option_ranges::JOBS));
    cmd->callback([options, &ctx] {
        const std::string input = options->raw_file.empty() && !options->wav_files.empty() ? options->wav_files[0]
                                                                                            : options->raw_file;
        ctx.exit_code = run_guarded("analysing '" + input + "'", [&] { return run_analyze(*options); });
    });
}
