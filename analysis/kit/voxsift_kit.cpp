// The kit's C functions: thin wrappers over its classes, each body guarded so that nothing
// leaves it.
#include "analysis/kit/voxsift_kit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/exports/export_guard.h"
#include "analysis/exports/voxsift.h"
#include "analysis/kit/audio_input.h"
#include "analysis/kit/batch_outputs.h"
#include "analysis/kit/feature_steps.h"
#include "analysis/kit/filter_layout.h"
#include "analysis/kit/frame_analyzer.h"
#include "analysis/kit/frame_pipeline.h"
#include "analysis/kit/frame_rule.h"
#include "analysis/kit/input_analysis.h"
#include "analysis/kit/kit_listening.h"
#include "analysis/kit/memory_frame_sink.h"
#include "analysis/kit/option_ranges.h"
#include "analysis/kit/processors.h"
#include "analysis/kit/pushed_frame_source.h"
#include "analysis/kit/transform_stage.h"
#include "analysis/kit/wav_facts.h"
#include "analysis/kit/wisdom_cache.h"
#include "common/io/file_stream.h"

// Lets C callers reach the C++ analysis through opaque handles and buffers they own. Arguments are
// checked first; the work then runs inside run_export, which is given the value to return on
// failure. An open function builds its handle in a unique_ptr and releases it only on success, so
// the matching close must delete it. Pushed bytes go from source through pipeline and stage to the
// sink, where they wait to be taken, and ending the input flushes what the stage holds. Buffer
// analyses run the analyzer in one pass, and take_steps then applies the same stage.
struct voxsift_kit_listening : kit_listening {
    using kit_listening::kit_listening;
};

// The state behind one pushed-bytes handle: bytes wait in source until pump lets the pipeline
// analyse them, and finished rows collect in sink until the caller takes them.
struct voxsift_kit_frames {
    // A live source (whole frames) takes the running normalisation, one that ends the whole input's.
    voxsift_kit_frames(unsigned int features, unsigned int frame_ms, bool whole, const feature_steps& steps = {})
        : pipeline(features, frame_ms), source(frame_ms, whole),
          sink(static_cast<unsigned int>(steps.width(features))),
          stage(steps, features, sink,
                whole ? transform_stage::e_normalisation::running : transform_stage::e_normalisation::whole_input)
    {
    }
    // Members are built in this order and destroyed in reverse. The sink has to stay above the
    // stage, whose constructor receives it and which writes to it afterwards.
    frame_pipeline pipeline;
    pushed_frame_source source;
    memory_frame_sink sink;
    transform_stage stage;  // in front of the sink
    bool finished = false;  // what the stage held back has gone on
};

// Wraps the reader in a struct of its own so that the C header can declare the handle without
// knowing the class.
struct voxsift_kit_audio {
    audio_input in;
};

namespace {

// The text into the caller's buffer, cut to fit; its whole length.
unsigned int copy_text(const std::string& text, char* out, unsigned int size)
{
    // A null buffer or a size of 0 only asks for the length. The size test also keeps size - 1
    // from wrapping round to a huge count.
    if (out != nullptr && size != 0) {
        const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
        std::memcpy(out, text.data(), count);
        out[count] = '\0';
    }
    // The uncut length, without the NUL. "2 of 50 files failed" has 20 characters: a buffer of 8
    // gets "2 of 50" and a NUL, the result is 20, and a second call needs 21 bytes.
    return static_cast<unsigned int>(text.size());
}

// The lengths of the facts a caller holds, which the texts tell.
wav_facts lengths_of(const voxsift_kit_wav_facts& in)
{
    // Only the two lengths are carried over and the other facts keep their defaults. The verdict
    // is not among them, so voxsift_kit_wav_reason passes the caller's code separately.
    wav_facts facts;
    facts.declared = in.declared;
    facts.held = in.present;
    return facts;
}

// Accepts 1 up to and including VOXSIFT_MAX_FRAME_MS. The entry points that plan an analysis test
// this before they build anything.
bool frame_ms_taken(unsigned int frame_ms) { return frame_ms != 0 && frame_ms <= VOXSIFT_MAX_FRAME_MS; }

// Analyses what the pushed bytes allow; false when memory ran out.
bool pump(voxsift_kit_frames& frames)
{
    // Set by the pipeline once the source has been ended and used up, which can only follow
    // voxsift_kit_frames_end.
    bool ended = false;
    std::string why;
    if (!frames.pipeline.pump(frames.source, frames.stage, ended, why)) return false;
    // Before the end, frames the stage holds back stay there for later input. After the flush,
    // further calls have nothing left to finish.
    if (!ended || frames.finished) return true;
    // Set before the flush, so that ending the same handle twice does not send the held frames to
    // the sink a second time.
    frames.finished = true;
    return frames.stage.finish(why);
}

// The one place where the C options become steps, so checks, widths, headers and analyses all see
// the same ones. It validates nothing: callers ask problem() first where that matters.
feature_steps steps_of(const voxsift_kit_options& o)
{
    feature_steps steps;
    steps.mfcc = o.mfcc;
    steps.lifter = o.lifter;
    steps.deltas = o.deltas;
    // Any nonzero value counts as on, as for the other int flags of the options.
    steps.cmvn = o.cmvn != 0;
    return steps;
}

// Used only for file-to-file analysis. The buffer and push functions read the steps, features and
// frame length directly and ignore raw, convert, header, npy and jobs.
analysis_settings settings_of(const voxsift_kit_options& o)
{
    analysis_settings settings;
    settings.features = o.features;
    settings.frame_ms = o.frame_ms;
    settings.steps = steps_of(o);
    settings.raw = o.raw != 0;
    settings.convert = o.convert != 0;
    settings.header = o.header != 0;
    settings.format = o.npy != 0 ? e_feature_format::npy : e_feature_format::csv;
    // Passed on unchanged, 0 included, which the header defines as leaving the number of threads
    // to the analysis.
    settings.jobs = o.jobs;
    return settings;
}

// Options an analysis can take: a frame length it plans, features, and steps that go together.
bool options_taken(const voxsift_kit_options* o)
{
    // The order matters: the null test guards every later read, and the steps are judged only once
    // features and frame length are in range. Only the emptiness of the problem text counts here,
    // so the choice of naming has no effect on the result.
    return o != nullptr && o->features != 0 && frame_ms_taken(o->frame_ms) &&
           steps_of(*o).problem(o->features, feature_steps::e_naming::keywords).empty();
}

// Both the width reported to callers and the copy in take_steps come from here, so a buffer sized
// by voxsift_kit_options_width fits the rows written to it.
std::size_t kept_width(const voxsift_kit_options& o) { return steps_of(o).width(o.features); }

// The steps of the options over every analysed frame, into out.
void take_steps(const voxsift_kit_options& o, std::vector<double>& values, std::size_t frames, double* out)
{
    // The sink is as wide as the rows after the steps, while the stage is told the width before
    // them, o.features. The two may differ.
    memory_frame_sink kept(static_cast<unsigned int>(steps_of(o).width(o.features)));
    transform_stage steps(steps_of(o), o.features, kept);
    frame_run run;
    run.frames = frames;
    // Hands the values over without copying them; the caller's vector is left empty and must not
    // be read afterwards.
    run.values.swap(values);
    // The stage must be prepared with the run before the run is put through it.
    steps.prepare(run);
    // Required by the calls below but passed to nobody: a failure becomes bad_alloc, which the
    // guard of the calling function turns into its result of 0. finish is needed as well as put,
    // because deltas and whole-input normalisation hold rows back until the input ends.
    std::string why;
    // Into memory: only memory, which throws, can fail.
    if (!steps.put(run, why) || !steps.finish(why)) throw std::bad_alloc();
    // Rows lie one after another in the sink, so a single copy moves them all. The caller's buffer
    // needs room for frames x width doubles, not frames x features.
    std::copy(kept.rows(), kept.rows() + kept.frames() * kept_width(o), out);
}

// A frames handle planned now, for frames_open and frames_open_steps.
voxsift_kit_frames* open_frames(unsigned int features, unsigned int frame_ms, bool whole, const feature_steps& steps)
{
    // The cast gives the null result the handle's type, which a bare nullptr lacks.
    return run_export(static_cast<voxsift_kit_frames*>(nullptr), [&] {
        auto frames = std::make_unique<voxsift_kit_frames>(features, frame_ms, whole, steps);
        // Planning happens while the unique_ptr still owns the handle, so a failure here frees it.
        // It also spares the first push the cost of planning.
        frames->pipeline.prepare();
        return frames.release();
    });
}

// A listening opened at address, for listen_open and listen_open_steps; null with why.
voxsift_kit_listening* open_listening(const char* address, unsigned int seconds, unsigned int features,
                                      unsigned int frame_ms, const feature_steps& steps, const char* wav, char* why,
                                      unsigned int size)
{
    return run_export(static_cast<voxsift_kit_listening*>(nullptr), [&] {
        // Owned here until open succeeds. On a failure the listening is destroyed on return, after
        // its sentence has been copied to the caller.
        auto listening = std::make_unique<voxsift_kit_listening>(features, frame_ms, steps);
        std::string failed;
        // A null wav is passed on as empty text, meaning that no file is wanted.
        if (listening->open(address, seconds, wav != nullptr ? wav : "", failed)) return listening.release();
        copy_text(failed, why, size);
        return static_cast<voxsift_kit_listening*>(nullptr);
    });
}

}  // namespace

extern "C" {

// By the header's rule a 20 ms frame is 320 bytes and needs a byte after it: 640 bytes give 1
// frame, 641 give 2.
VOXSIFT_KIT_API unsigned long long VOXSIFT_KIT_CALL voxsift_kit_frames_in(unsigned long long bytes, unsigned int frame_ms)
{
    return frame_ms == 0 ? 0 : frame_rule(frame_ms).frames_in(bytes);
}

// Counts a frame as soon as its own bytes are there: at 20 ms, 640 bytes give 2 frames where
// voxsift_kit_frames_in gives 1.
VOXSIFT_KIT_API unsigned long long VOXSIFT_KIT_CALL voxsift_kit_whole_frames(unsigned long long bytes,
                                                                            unsigned int frame_ms)
{
    return frame_ms == 0 ? 0 : frame_rule(frame_ms).whole_frames(bytes);
}

VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_too_short(const char* shown, unsigned long long bytes,
                                                                   unsigned int frame_ms, char* text, unsigned int size)
{
    return run_export(0u, [&] {
        return copy_text(frame_rule(frame_ms).too_short(shown != nullptr ? shown : "", bytes), text, size);
    });
}

VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_option_range(const char* name, unsigned long long* lowest,
                                                             unsigned long long* highest)
{
    const option_range* range = option_ranges::find(name);
    // Nothing is written unless the name is known and both results have somewhere to go.
    if (range == nullptr || lowest == nullptr || highest == nullptr) return 0;
    *lowest = range->lowest;
    *highest = range->highest;
    return 1;
}

VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_filter_layout(unsigned int features, unsigned int frame_ms,
                                                              voxsift_kit_filter* filters, unsigned long long* bins,
                                                              double* bin_hz)
{
    // bins and bin_hz are missing from this test because they are optional; filters must have room
    // for one entry per feature.
    if (features == 0 || !frame_ms_taken(frame_ms) || filters == nullptr) return 0;
    return run_export(0, [&] {
        const filter_layout layout(features, frame_ms);
        for (unsigned int k = 0; k < features; ++k) {
            const filter_layout::filter& f = layout.filters()[k];
            filters[k] = {f.left_hz, f.centre_hz, f.right_hz, f.first_bin, f.bin_count};
        }
        if (bins != nullptr) *bins = layout.bins();
        if (bin_hz != nullptr) *bin_hz = layout.bin_hz();
        return 1;
    });
}

VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_filter_count_warning(unsigned int features,
                                                                              unsigned int frame_ms, char* text,
                                                                              unsigned int size)
{
    // No warning is empty text, so a result of 0 is the caller's sign that the filter count is
    // fine.
    return run_export(0u, [&] { return copy_text(filter_layout::filter_count_warning(features, frame_ms), text, size); });
}

VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_inspect_wav(const char* filename, voxsift_kit_wav_facts* out)
{
    if (filename == nullptr || out == nullptr) return 0;
    *out = {};
    // Set before anything is opened, so every later failure leaves a record with all facts zero
    // and only the code telling what happened.
    out->code = VOXSIFT_WAV_UNREADABLE;
    return run_export(0, [&] {
        file_stream stream;
        wav_facts facts;
        // The record is then filled by position, in the order of the fields in
        // voxsift_kit_wav_facts. Reordering that struct means reordering the initialiser too.
        if (!stream.open(filename) || !facts.read(stream, false)) return 0;
        *out = {facts.tag, facts.channels, facts.rate, facts.bits, facts.declared, facts.held,
                static_cast<unsigned long long>(facts.offset), facts.verdict()};
        return 1;
    });
}

VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_wav_reason(const voxsift_kit_wav_facts* in, char* text,
                                                                    unsigned int size)
{
    if (in == nullptr) return copy_text("", text, size);
    return run_export(0u, [&] { return copy_text(lengths_of(*in).reason(in->code), text, size); });
}

VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_wav_warning(const voxsift_kit_wav_facts* in,
                                                                     const char* shown, char* text, unsigned int size)
{
    if (in == nullptr || shown == nullptr) return copy_text("", text, size);
    return run_export(0u, [&] { return copy_text(lengths_of(*in).cut_short_warning(shown), text, size); });
}

VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_plan_cache_path(char* path, unsigned int size)
{
    return run_export(0u, [&] { return copy_text(wisdom_cache::path(), path, size); });
}

VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_plan_cache_load(void)
{
    // The cache object lives only for this call; what it loads stays, because FFTW keeps its
    // wisdom for the whole process.
    return run_export(0, [] {
        wisdom_cache cache;
        return cache.load() ? 1 : 0;
    });
}

VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_analyze(const unsigned char* in_buf, unsigned long long in_buf_len,
                                                        unsigned int feature_count, unsigned int frame_ms,
                                                        double* out_buf, unsigned long long* frames)
{
    // out_buf must hold count x feature_count doubles, which the caller works out beforehand with
    // voxsift_kit_frames_in. For 641 bytes, 20 ms and 40 features that is 2 x 40 = 80.
    if (in_buf == nullptr || feature_count == 0 || !frame_ms_taken(frame_ms) || out_buf == nullptr || frames == nullptr)
        return 0;
    const unsigned long long count = frame_rule(frame_ms).frames_in(in_buf_len);
    // Input too short for a frame is a failure, not an empty success, and *frames is left as it
    // was.
    if (count == 0) return 0;
    return run_export(0, [&] {
        frame_analyzer analyzer(feature_count, frame_ms);
        analyzer.analyze(in_buf, static_cast<std::size_t>(count), out_buf);
        *frames = count;
        return 1;
    });
}

VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_plan_cache_save(void)
{
    return run_export(0, [] {
        wisdom_cache cache;
        // Answers whether the file holds the plans afterwards, so 1 does not mean that something
        // was written.
        return cache.save_unless_kept() ? 1 : 0;
    });
}

VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_options_problem(const voxsift_kit_options* options,
                                                                         int keywords, char* text, unsigned int size)
{
    // Null options get a text of their own, because an empty one would tell the caller that the
    // steps go together.
    if (options == nullptr) return copy_text("no options", text, size);
    return run_export(0u, [&] {
        const auto naming = keywords != 0 ? feature_steps::e_naming::keywords : feature_steps::e_naming::command_line;
        return copy_text(steps_of(*options).problem(options->features, naming), text, size);
    });
}

VOXSIFT_KIT_API unsigned long long VOXSIFT_KIT_CALL voxsift_kit_options_width(const voxsift_kit_options* options)
{
    return options == nullptr ? 0 : kept_width(*options);
}

VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_csv_header(const voxsift_kit_options* options, char* text,
                                                                    unsigned int size)
{
    // The names depend on the filter layout, so this needs a valid feature count and frame length
    // even though no audio is involved.
    if (options == nullptr || options->features == 0 || !frame_ms_taken(options->frame_ms))
        return copy_text("", text, size);
    return run_export(0u, [&] {
        return copy_text(steps_of(*options).csv_header(filter_layout(options->features, options->frame_ms)), text, size);
    });
}

VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_analyze_steps(const unsigned char* in_buf,
                                                              unsigned long long in_buf_len,
                                                              const voxsift_kit_options* options, double* out_buf,
                                                              unsigned long long* frames)
{
    // options_taken comes before the lines below that read options, and it also rules out the zero
    // feature count that would break the division.
    if (in_buf == nullptr || !options_taken(options) || out_buf == nullptr || frames == nullptr) return 0;
    const unsigned long long count = frame_rule(options->frame_ms).frames_in(in_buf_len);
    // Keeps count x features from overflowing size_t. With a 32-bit size_t and 40 features the
    // largest count let through is 4294967295 / 40 = 107374182.
    if (count == 0 || count > SIZE_MAX / options->features) return 0;
    return run_export(0, [&] {
        // The log mel values need a buffer of their own, since rows after the steps can have
        // another width than out_buf was sized for.
        std::vector<double> values(static_cast<std::size_t>(count) * options->features);
        frame_analyzer analyzer(options->features, options->frame_ms);
        analyzer.analyze(in_buf, static_cast<std::size_t>(count), values.data());
        take_steps(*options, values, static_cast<std::size_t>(count), out_buf);
        *frames = count;
        return 1;
    });
}

VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_analyze_to(const char* input, const char* output,
                                                           const voxsift_kit_options* options, double* seconds,
                                                           char* warning, unsigned int warning_size, char* why,
                                                           unsigned int why_size)
{
    // Cleared before the checks, so the caller can read warning whichever way the call ends.
    copy_text("", warning, warning_size);
    if (input == nullptr || output == nullptr || !options_taken(options)) {
        copy_text("an input, an output and options an analysis takes are needed", why, why_size);
        return 0;
    }
    return run_export(0, [&] {
        double read = 0;
        std::string warned, failed;
        const bool ok = analyse_to_output(settings_of(*options), frame_analyzer::make, nullptr, input, output, read,
                                          warned, failed);
        // The seconds, the warning and the sentence are handed back whether or not the analysis
        // succeeded.
        if (seconds != nullptr) *seconds = read;
        copy_text(warned, warning, warning_size);
        copy_text(failed, why, why_size);
        return ok ? 1 : 0;
    });
}

VOXSIFT_KIT_API voxsift_kit_audio* VOXSIFT_KIT_CALL voxsift_kit_audio_open(const char* input, char* why,
                                                                          unsigned int size)
{
    if (input == nullptr) return nullptr;
    return run_export(static_cast<voxsift_kit_audio*>(nullptr), [&] {
        auto audio = std::make_unique<voxsift_kit_audio>();
        std::string failed;
        // On failure the sentence is copied out while the reader still exists; the unique_ptr then
        // frees it and the caller has nothing to close.
        if (!audio->in.open_converted(input, failed)) {
            copy_text(failed, why, size);
            return static_cast<voxsift_kit_audio*>(nullptr);
        }
        return audio.release();
    });
}

VOXSIFT_KIT_API unsigned long long VOXSIFT_KIT_CALL voxsift_kit_audio_read(voxsift_kit_audio* audio,
                                                                          unsigned char* out,
                                                                          unsigned long long most)
{
    if (audio == nullptr || out == nullptr) return 0;
    return run_export(0ull, [&] {
        // The limit is capped at SIZE_MAX first, so that the cast cannot cut a large 64-bit value
        // down to a small one where size_t is narrower.
        return static_cast<unsigned long long>(
            audio->in.read_fully(out, static_cast<std::size_t>(std::min<unsigned long long>(most, SIZE_MAX))));
    });
}

VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_audio_finish(voxsift_kit_audio* audio, char* why,
                                                             unsigned int why_size, char* warning,
                                                             unsigned int warning_size)
{
    copy_text("", warning, warning_size);
    if (audio == nullptr) return 0;
    return run_export(0, [&] {
        std::string failed;
        // A result of 0 from voxsift_kit_audio_read can mean the end or a failure, and this call
        // tells them apart. The warning is fetched after it, once the reader is done.
        const bool ok = audio->in.finish(failed);
        copy_text(failed, why, why_size);
        copy_text(audio->in.warning(), warning, warning_size);
        return ok ? 1 : 0;
    });
}

VOXSIFT_KIT_API void VOXSIFT_KIT_CALL voxsift_kit_audio_close(voxsift_kit_audio* audio) { delete audio; }

VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_usable_processors(void)
{
    // The fallback is 1 rather than 0, so a caller that sizes its jobs by the result still has
    // one.
    return run_export(1u, [] { return processors::usable(); });
}

VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_batch_output(const char* folder, const char* input, int npy,
                                                                      char* path, unsigned int size)
{
    if (folder == nullptr || input == nullptr) return copy_text("", path, size);
    return run_export(0u, [&] {
        return copy_text(
            batch_outputs::output_for(folder, input, npy != 0 ? e_feature_format::npy : e_feature_format::csv), path,
            size);
    });
}

VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_batch_check(const char* const* inputs, unsigned long long count,
                                                            const char* folder, int npy, char* why,
                                                            unsigned int size)
{
    copy_text("", why, size);
    // A null list is fine when count is 0. A 0 from this test comes with an empty why, whereas a
    // clash of outputs fills it.
    if ((inputs == nullptr && count != 0) || folder == nullptr) return 0;
    return run_export(0, [&] {
        std::vector<std::string> names;
        // A null entry becomes an empty name instead of being skipped, so the names keep the
        // positions of the inputs.
        for (unsigned long long i = 0; i < count; ++i) names.emplace_back(inputs[i] != nullptr ? inputs[i] : "");
        // The planned paths are dropped when the call ends; only the verdict and the clash text
        // are wanted here.
        std::vector<std::string> outputs;
        std::string clash;
        const bool ok = batch_outputs::plan(names, folder, npy != 0 ? e_feature_format::npy : e_feature_format::csv,
                                            outputs, clash);
        copy_text(clash, why, size);
        return ok ? 1 : 0;
    });
}

VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_batch_progress(unsigned long long finished,
                                                                        unsigned long long total,
                                                                        double audio_seconds, double elapsed_seconds,
                                                                        char* text, unsigned int size)
{
    return run_export(0u, [&] {
        return copy_text(batch_outputs::progress_line(static_cast<std::size_t>(finished),
                                                      static_cast<std::size_t>(total), audio_seconds, elapsed_seconds),
                         text, size);
    });
}

VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_batch_failures(unsigned long long failed,
                                                                        unsigned long long total, char* text,
                                                                        unsigned int size)
{
    return run_export(0u, [&] {
        return copy_text(batch_outputs::failures(static_cast<std::size_t>(failed), static_cast<std::size_t>(total)),
                         text, size);
    });
}

VOXSIFT_KIT_API voxsift_kit_frames* VOXSIFT_KIT_CALL voxsift_kit_frames_open(unsigned int feature_count,
                                                                            unsigned int frame_ms, int whole_frames)
{
    if (feature_count == 0 || !frame_ms_taken(frame_ms)) return nullptr;
    // The empty braces are default steps, so this handle has no options to check.
    return open_frames(feature_count, frame_ms, whole_frames != 0, {});
}

VOXSIFT_KIT_API voxsift_kit_frames* VOXSIFT_KIT_CALL voxsift_kit_frames_open_steps(const voxsift_kit_options* options,
                                                                                  int whole_frames)
{
    if (options == nullptr || !options_taken(options)) return nullptr;
    return open_frames(options->features, options->frame_ms, whole_frames != 0, steps_of(*options));
}

VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_frames_push(voxsift_kit_frames* frames, const unsigned char* bytes,
                                                            unsigned long long count)
{
    // Null bytes are accepted with a count of 0. The last test matters only where size_t is
    // narrower than 64 bits and the cast below would lose part of the count.
    if (frames == nullptr || (bytes == nullptr && count != 0) || count > SIZE_MAX) return 0;
    return run_export(0, [&] {
        // Pushes need not match frames. With 20 ms frames of 320 bytes and whole_frames 1, a push
        // of 200 bytes completes nothing; a second one completes a frame and leaves 80 bytes
        // waiting.
        if (count != 0) frames->source.push(bytes, static_cast<std::size_t>(count));
        return pump(*frames) ? 1 : 0;
    });
}

VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_frames_end(voxsift_kit_frames* frames)
{
    if (frames == nullptr) return 0;
    return run_export(0, [&] {
        // The source must be ended before pump runs, since that is what lets pump see the end and
        // flush the stage.
        frames->source.end();
        return pump(*frames) ? 1 : 0;
    });
}

VOXSIFT_KIT_API unsigned long long VOXSIFT_KIT_CALL voxsift_kit_frames_ready(const voxsift_kit_frames* frames)
{
    // Counts finished rows only. With deltas or whole-input normalisation it can stay at 0 while
    // the stage is holding frames.
    return frames == nullptr ? 0 : frames->sink.frames();
}

VOXSIFT_KIT_API unsigned long long VOXSIFT_KIT_CALL voxsift_kit_frames_take(voxsift_kit_frames* frames, double* out,
                                                                          unsigned long long most)
{
    if (frames == nullptr || out == nullptr) return 0;
    // The result can be less than most, and out needs most x the row width after the steps.
    return frames->sink.take(out, static_cast<std::size_t>(most));
}

VOXSIFT_KIT_API void VOXSIFT_KIT_CALL voxsift_kit_frames_close(voxsift_kit_frames* frames) { delete frames; }

}  // extern "C"

// This and the functions below stand outside the extern "C" block but still have C linkage, which
// they take from their declarations in the header.
VOXSIFT_KIT_API voxsift_kit_listening* VOXSIFT_KIT_CALL voxsift_kit_listen_open(const char* address, unsigned int seconds,
                                                                               unsigned int feature_count,
                                                                               unsigned int frame_ms, const char* wav,
                                                                               char* why, unsigned int size)
{
    if (address == nullptr || seconds == 0 || feature_count == 0 || !frame_ms_taken(frame_ms)) {
        copy_text("invalid argument", why, size);
        return nullptr;
    }
    return open_listening(address, seconds, feature_count, frame_ms, {}, wav, why, size);
}

VOXSIFT_KIT_API voxsift_kit_listening* VOXSIFT_KIT_CALL voxsift_kit_listen_open_steps(const char* address,
                                                                                     unsigned int seconds,
                                                                                     const voxsift_kit_options* options,
                                                                                     const char* wav, char* why,
                                                                                     unsigned int size)
{
    // seconds is tested separately because it is not part of the options.
    if (address == nullptr || seconds == 0 || !options_taken(options)) {
        copy_text("invalid argument", why, size);
        return nullptr;
    }
    return open_listening(address, seconds, options->features, options->frame_ms, steps_of(*options), wav, why, size);
}

VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_listen_address(const voxsift_kit_listening* listening,
                                                                        char* text, unsigned int size)
{
    if (listening == nullptr) return copy_text("", text, size);
    return run_export(0u, [&] { return copy_text(listening->address(), text, size); });
}

VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_listen_calls(const voxsift_kit_listening* listening)
{
    return listening == nullptr ? 0 : static_cast<unsigned int>(listening->calls());
}

VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_listen_next(voxsift_kit_listening* listening, double* out,
                                                            unsigned short* port, unsigned int timeout_ms)
{
    if (listening == nullptr || out == nullptr || port == nullptr) return -1;
    // The fallback matches the result for a finished listening, so a caller looping until -1 stops
    // on a failure too.
    return run_export(-1, [&] {
        // Starts at 0 and is copied to *port whatever take returns, so the port means something
        // only when the result is 1.
        std::uint16_t from = 0;
        const int got = listening->frames().take(out, from, std::chrono::milliseconds(timeout_ms));
        *port = from;
        return got;
    });
}

VOXSIFT_KIT_API unsigned long long VOXSIFT_KIT_CALL voxsift_kit_listen_dropped(const voxsift_kit_listening* listening)
{
    return listening == nullptr ? 0 : listening->frames().dropped();
}

VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_listen_close(voxsift_kit_listening* listening, char* why,
                                                             unsigned int size)
{
    // Null counts as a successful close, so a caller may close without checking that its open
    // worked.
    if (listening == nullptr) return 1;
    return run_export(0, [&] {
        std::string failed;
        // Closing comes before the delete because it completes the WAV files and can still report
        // a failure. The sentence lands in a local string, which outlives the listening. The
        // handle is gone even when the result is 0 and must not be closed again.
        const bool saved = listening->close(failed);
        delete listening;
        if (!saved) copy_text(failed, why, size);
        return saved ? 1 : 0;
    });
}
