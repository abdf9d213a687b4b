// One input through the analysis and the feature steps to a sink, as voxsift analyze runs it.
#include "analysis/kit/input_analysis.h"

#include <new>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/filter_layout.h"
#include "analysis/kit/frame_pipeline.h"
#include "analysis/kit/input_frames.h"
#include "analysis/kit/transform_stage.h"

input_analysis::input_analysis(const analysis_settings& settings, run_analysis_maker make,
                               file_frame_source::interruption_check stop)
    : settings(settings), make(make), stop(stop)
{
}

// Opens the input, builds the frame source over it, then checks that it holds a frame, so run may
// use frames only after this succeeded. With both convert and raw set, convert wins.
bool input_analysis::open(const std::string& input, std::string& why)
{
    const bool opened = settings.convert ? in.open_converted(input, why)
                        : settings.raw   ? in.open_raw(input, why)
                                         : in.open_wav(input, why);
    if (!opened) return false;
    frames = input_frames::of(in, settings.frame_ms, stop);
    return input_frames::hold_a_frame(in, settings.frame_ms, why);
}

std::uint64_t input_analysis::frames_expected() const
{
    // Source and writer each have their own mark for an unknown count, so one is translated into
    // the other. Before open there is no source, and the count is unknown too.
    const std::uint64_t known = frames ? frames->frames_known() : i_frame_source::UNKNOWN_FRAMES;
    return known != i_frame_source::UNKNOWN_FRAMES ? known : feature_writer::UNKNOWN_FRAMES;
}

bool input_analysis::run(i_frame_sink& sink, std::string& why)
{
    transform_stage steps(settings.steps, settings.features, sink);
    frame_pipeline pipeline(settings.features, settings.frame_ms, make);
    // The steps are finished only after the pipeline succeeded, so a pipeline failure keeps its
    // own sentence in why.
    return pipeline.run(*frames, steps, settings.jobs, why) && steps.finish(why);
}

bool input_analysis::write(const std::string& output, std::string& why)
{
    feature_writer writer;
    // From a stream every run is passed on as soon as it is written.
    bool ok = writer.open(output, settings.format, static_cast<unsigned int>(width()), frames_expected(),
                          in.from_stream(), why);
    ok = ok && (!settings.header ||
                writer.write_header(settings.steps.csv_header(filter_layout(settings.features, settings.frame_ms)), why));
    // The writer is itself the sink at the end of the steps. Each stage runs only if those before
    // it succeeded, so why tells the first failure, and the output is then abandoned instead of
    // closed.
    ok = ok && run(writer, why);
    if (!ok) {
        writer.abandon();
        return false;
    }
    return writer.close(why);
}

double input_analysis::seconds() const
{
    return static_cast<double>(in.bytes_read()) / (1000.0 * VOXSIFT_BYTES_PER_MS);
}

bool analyse_to_output(const analysis_settings& settings, run_analysis_maker make,
                       file_frame_source::interruption_check stop, const std::string& input,
                       const std::string& output, double& seconds, std::string& warning, std::string& why)
{
    input_analysis analysis(settings, make, stop);
    try {
        const bool ok = analysis.open(input, why) && analysis.write(output, why);
        // Set after an ordinary failure as well; if memory runs out before this point, both keep
        // what the caller had in them.
        seconds = analysis.seconds();
        warning = analysis.warning();
        return ok;
    } catch (const std::bad_alloc&) {
        // The analysis is declared outside the try block so that it still exists here to name the
        // input.
        why = "out of memory while analysing " + analysis.shown();
        return false;
    }
}
