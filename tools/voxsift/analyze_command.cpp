/*
 * Defines the analyze command, which turns audio into rows of features, from one input to one
 * output or from a batch into a folder. Parsing fills an analyze_options; the command's callback
 * then calls run_analyze, which checks how the options combine and either analyses the one input
 * or hands over to run_batch. Both paths meet in analyse_one, which passes the settings to the
 * library. Batch workers share an atomic index of the next file and one batch_progress, whose lock
 * keeps messages and status line apart. The wisdom cache is loaded before the first analysis and
 * saved after the last.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/kit/batch_outputs.h"
#include "analysis/kit/feature_steps.h"
#include "analysis/kit/feature_writer.h"
#include "analysis/kit/filter_layout.h"
#include "analysis/kit/input_analysis.h"
#include "analysis/kit/option_ranges.h"
#include "analysis/kit/processors.h"
#include "analysis/kit/wisdom_cache.h"
#include "tools/voxsift/export_analysis.h"
#include "tools/voxsift/side_by_side.h"
#include "tools/voxsift/step_options.h"
#include "tools/voxsift/terminal.h"
#include "tools/voxsift/tool.h"

namespace {

struct analyze_options {
    // Either these or raw_file must be given; run_analyze refuses both together and neither.
    std::vector<std::string> wav_files;
    std::string raw_file;
    unsigned int features = 20;
    unsigned int frame_ms = 20;
    feature_steps steps;
    bool convert = false;
    std::string output = "-";
    std::string format;  // empty: from the output's name, else csv
    // 0 means not given: a batch then starts from processors::usable(), while a single input
    // passes the 0 on in its settings.
    unsigned int jobs = 0;
    bool header = false;
};

// How the options past the log mel values work, in the detail voxsift filters gives the filters.
const char* const STEPS_HELP =
    "Past the log mel values, in this order (for files, standard input and batches alike):\n"
    "  --mfcc N      coefficient n (0 to N - 1) of a frame's M values v_0 .. v_M-1 is their orthonormal DCT-II,\n"
    "                sqrt((n = 0 ? 1 : 2) / M) x sum over k of v_k cos(pi n (2k + 1) / 2M), as\n"
    "                scipy.fft.dct(v, type=2, norm=\"ortho\")[:N] gives it: coefficient 0 first, columns mfcc_n\n"
    "  --lifter L    multiplies coefficient n by 1 + (L / 2) sin(pi n / L), the cepstral lifter of Kaldi and HTK;\n"
    "                0 (the default) leaves the cepstra as they are\n"
    "  --deltas 1|2  appends to frame t the regression over two frames each side, as Kaldi's add-deltas:\n"
    "                d_t = (2 (x_t+2 - x_t-2) + (x_t+1 - x_t-1)) / 10, the window (-2 -1 0 1 2) / 10, for each\n"
    "                value x, columns d_NAME; with 2 also that window convolved with itself,\n"
    "                (4 4 1 -4 -10 -4 1 4 4) / 100, columns dd_NAME; the first and last frames stand in for\n"
    "                those beyond the ends, so every frame gets its deltas\n"
    "  --cmvn        each column written (the deltas' too) less its mean over the whole input, divided by its\n"
    "                standard deviation (the population's: divided by the number of frames; a column that\n"
    "                never changes becomes 0); the rows wait for the input's end, the first 8 MiB in memory\n"
    "                and the rest in a file of the temporary folder (TMPDIR)\n"
    "  --convert     reads any audio libsndfile reads, from a file or standard input, takes the mean of its\n"
    "                channels, resamples it to 8000 Hz with libsoxr at its highest quality (SOXR_VHQ) and\n"
    "                rounds it to 16 bits (samples beyond the range are held at its ends, with a warning);\n"
    "                8000 Hz mono 16-bit PCM passes unchanged. Without it a file in another format is refused\n"
    "                with a sox command that converts it";

// What analysing one input into one output takes: the same path for a single input and
// for each file of a batch.
analysis_settings settings_of(const analyze_options& o, bool raw, e_feature_format format, unsigned int jobs)
{
    analysis_settings settings;
    settings.features = o.features;
    settings.frame_ms = o.frame_ms;
    settings.steps = o.steps;
    settings.raw = raw;
    settings.convert = o.convert;
    settings.header = o.header;
    settings.format = format;
    // From the parameter and not from o.jobs, because a batch of several files gives each file one
    // thread whatever -j says.
    settings.jobs = jobs;
    return settings;
}

// One input analysed and written through the library's export, run by run. A damaged
// input is still analysed, with a sentence in warning.
bool analyse_one(const std::string& input, bool raw, const analyze_options& o, unsigned int jobs,
                 const std::string& output, e_feature_format format, double& seconds, std::string& warning,
                 std::string& why)
{
    // The interrupt check is handed over as a function and not as a value, so it can be asked
    // again while the analysis runs.
    return analyse_to_output(settings_of(o, raw, format, jobs), export_analysis::make, terminal::interrupted, input,
                             output, seconds, warning, why);
}

// An explicit --format wins over the output's name: -o a.npy --format csv writes csv. The parser
// lets only csv and npy through, so the last line is reached just when the option was not given.
e_feature_format chosen_format(const analyze_options& o)
{
    if (o.format == "npy") return e_feature_format::npy;
    if (o.format == "csv") return e_feature_format::csv;
    return feature_writer::format_for_name(o.output);
}

// Status line of a batch on a terminal: files done of all, audio seconds, speed.
class batch_progress {
public:
    // The clock behind the speed starts here, so the object is best made right before the work
    // begins.
    batch_progress(std::size_t total, bool live) : total(total), live(live), start(std::chrono::steady_clock::now()) {}

    // Called by the workers for a file that succeeded; the seconds are those of its audio, not the
    // time the analysis took.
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
        // A failed file counts as finished too, so the status line still reaches the total;
        // completed() takes the failures off again, 10 finished with 2 failed giving 8.
        ++finished;
        ++failed;
        // Goes back to the start of the line and clears it, so the sentence does not land behind
        // the status text; show() then draws the status anew below it.
        if (live) std::fputs("\r\033[K", stderr);
        tool_fail(sentence);
        show();
    }

    // Changes no count: the same file is still reported by done or fail afterwards, and counting
    // it here would count it twice.
    void warn(const std::string& sentence)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (live) std::fputs("\r\033[K", stderr);
        tool_warn(sentence);
        show();
    }

    // Leaves the status line, which has no line break of its own, so that what is printed next
    // starts on a fresh line.
    void end()
    {
        std::lock_guard<std::mutex> hold(lock);
        if (live) std::fputc('\n', stderr);
    }

    // This and completed() read without the lock, so they are for the time after the workers have
    // stopped, as run_batch uses them.
    std::size_t failures() const { return failed; }
    std::size_t completed() const { return finished - failed; }

private:
    // Expects the caller to hold the lock. It must not take it itself, since a std::mutex locked
    // twice by one thread is undefined behaviour.
    void show()
    {
        if (!live) return;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "\r\033[K%s", batch_outputs::progress_line(finished, total, seconds, elapsed).c_str());
        std::fflush(stderr);
    }

    // Guards the counts and seconds below and also the order of writes to stderr, so a message and
    // the redrawn status line stay together.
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
    // With an error code the check gives false instead of throwing. A path such as "out/" has no
    // filename part and so counts as a folder even before it exists, while "out" counts only if
    // the folder is there.
    std::error_code ec;
    return std::filesystem::is_directory(output, ec) || !std::filesystem::path(output).has_filename();
}

int run_batch(const analyze_options& o)
{
    namespace fs = std::filesystem;
    // "-" is also the default, so several files without any -o end here.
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
    // Makes missing parents as well, and a folder that already exists is no error.
    fs::create_directories(o.output, ec);
    if (ec) return tool_fail("could not create the directory '" + o.output + "' (" + ec.message() + ")");

    // Only --format decides here, since the output names a folder: -o out.npy/ without --format
    // still gives csv files.
    const e_feature_format format = o.format == "npy" ? e_feature_format::npy : e_feature_format::csv;
    std::vector<std::string> outputs;
    std::string clash;
    // All output names are settled before any file is analysed, so a clash stops the batch with no
    // output written.
    if (!batch_outputs::plan(o.wav_files, o.output, format, outputs, clash)) return tool_fail(clash);

    wisdom_cache cache;
    cache.load();
    // No more workers than files: 3 files on 8 usable processors get 3 workers, and -j 2 would get
    // 2.
    const unsigned int jobs = static_cast<unsigned int>(std::min<std::size_t>(
        o.jobs != 0 ? o.jobs : processors::usable(), o.wav_files.size()));
    batch_progress progress(o.wav_files.size(), terminal::stderr_is_terminal());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The interrupt is checked before an index is taken, so after Ctrl-C no further file is
        // begun. The atomic increment gives each index to one worker only; next may run past the
        // end, by one for each worker that finds nothing left.
        for (std::size_t i; !terminal::interrupted() && (i = next++) < o.wav_files.size();) {
            double seconds = 0;
            std::string warning, why;
            // Files side by side, or a lone file's frames side by side.
            const unsigned int threads = o.wav_files.size() == 1 ? o.jobs : 1;
            // The output is found by the input's index, so plan must give the names in the order
            // of wav_files. Seconds and sentences are local to the turn, hence nothing but
            // progress is shared between workers here.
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
    // Saved before the outcome is looked at, so an interrupted or partly failed batch keeps its
    // wisdom as well.
    cache.save();
    // Comes before the failures, so an interrupted batch reports how far it got and not how many
    // files failed.
    if (terminal::interrupted()) return tool_fail("interrupted; " + std::to_string(progress.completed()) + " of " +
                                                  std::to_string(o.wav_files.size()) + " files were analysed");
    if (progress.failures() != 0) return tool_fail(batch_outputs::failures(progress.failures(), o.wav_files.size()));
    return 0;
}

int run_analyze(const analyze_options& o)
{
    // Ctrl-C stops the analysis of files with their temporary outputs removed. Standard
    // input is left to end the process as it always did: the wait for its bytes cannot be cut short everywhere.
    const bool from_standard_input = o.raw_file == "-" || (o.wav_files.size() == 1 && o.wav_files[0] == "-");
    // Set up ahead of the checks and of both paths, since run_batch relies on
    // terminal::interrupted() too.
    if (!from_standard_input) terminal::catch_interrupt();
    // The two are equal when both are empty or both are given, the two cases refused.
    if (o.wav_files.empty() == o.raw_file.empty())
        return tool_usage_fail("give either WAV files or --raw FILE, not both and not neither");
    // A folder as output takes one file as well as many.
    const bool batch =
        o.wav_files.size() > 1 || (o.wav_files.size() == 1 && o.wav_files[0] != "-" && names_a_folder(o.output));
    // A batch takes its format from --format alone, so the output's name must not count there:
    // --header with -o out.npy/ is accepted, with -o out.npy for a single file it is refused.
    if (o.header && (batch ? o.format == "npy" : chosen_format(o) == e_feature_format::npy))
        return tool_usage_fail(HEADER_WITHOUT_CSV);
    if (o.convert && !o.raw_file.empty())
        return tool_usage_fail("--convert reads audio files with a header; --raw input is in the analysis format "
                               "already");
    // Checked before any input is opened. The number of features goes along because the steps are
    // judged against it; an empty sentence means no problem.
    if (const std::string problem = o.steps.problem(o.features, feature_steps::e_naming::command_line);
        !problem.empty())
        return tool_usage_fail(problem);
    // Only a warning, given once for the whole run and ahead of the split, so a batch does not
    // repeat it for each file.
    if (const std::string w = filter_layout::filter_count_warning(o.features, o.frame_ms); !w.empty()) tool_warn(w);
    if (batch) return run_batch(o);

    wisdom_cache cache;
    cache.load();
    const bool raw = !o.raw_file.empty();
    double seconds = 0;
    std::string warning, why;
    // The check above left exactly one source, so wav_files[0] exists whenever raw is false.
    const bool ok = analyse_one(raw ? o.raw_file : o.wav_files[0], raw, o, o.jobs, o.output, chosen_format(o),
                                seconds, warning, why);
    // Apart from the result: a damaged input can give a warning and still succeed, with exit code
    // 0.
    if (!warning.empty()) tool_warn(warning);
    cache.save();
    return ok ? 0 : tool_fail(why);
}

}  // namespace

void register_analyze_command(CLI::App& app, tool_context& ctx)
{
    // Shared, because the parser writes into these fields and the callback reads them after this
    // function has returned; the callback's copy of the pointer keeps them alive. ctx is held by
    // reference and must outlive the parse.
    auto options = std::make_shared<analyze_options>();
    CLI::App* cmd = app.add_subcommand("analyze", "Prints the log mel filter-bank energies of audio, one line per frame "
                                                  "(or their cepstra, deltas and normalised forms)");
    cmd->add_option("files", options->wav_files,
                    "WAV files, 8000 Hz mono 16-bit PCM ('-' for standard input; or use --raw; with --convert any "
                    "audio file); several go with -o DIR");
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
    // Has no default value shown or set, since an empty format is what lets chosen_format go by
    // the output's name.
    cmd->add_option("--format", options->format,
                    "csv, or npy for a NumPy array of float64, frames x features (default: npy for an output "
                    "named *.npy or *.NPY, else csv)")
        ->check(CLI::IsMember({"csv", "npy"}));
    add_step_options(cmd, options->steps,
                     "Normalises each column to mean 0 and standard deviation 1 over the whole input, below");
    cmd->add_flag("--convert", options->convert,
                  "Reads any audio file libsndfile reads (WAV of any rate, depth and channels, FLAC, Ogg Vorbis, "
                  "Opus, MP3), mixed to mono and resampled to 8000 Hz, below");
    add_header_option(cmd, options->header);
    cmd->add_option("-j,--jobs", options->jobs,
                    "Threads: for one long input, runs of frames analysed at once; for several files, files "
                    "at once (default: the processors this process may use, and for one input at most one per "
                    "1024 frames)")
        ->check(whole_number(option_ranges::JOBS));
    cmd->footer(STEPS_HELP);
    cmd->callback([options, &ctx] {
        // Names the input for run_guarded's message only. It is worked out before run_analyze
        // checks the options, so it must cope with no input at all, which gives an empty name, and
        // with several files it names the first.
        const std::string input = options->raw_file.empty() && !options->wav_files.empty() ? options->wav_files[0]
                                                                                            : options->raw_file;
        // The result goes into the context because a CLI11 callback returns nothing.
        ctx.exit_code = run_guarded("analysing '" + input + "'", [&] { return run_analyze(*options); });
    });
}
