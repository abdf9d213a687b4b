/*
 * Moves runs of frames from a source through an analysis to a sink, counting in done what the sink
 * has taken. run settles the run size and the thread count, leaves the work to pipeline_stages and
 * puts the results on the calling thread, or falls back to run_here when no thread starts.
 * run_here and pump both loop over step, which reuses one run and one analysis; they differ in
 * whether the source may wait. A source's own failure shows only in its finish, so each path that
 * reaches the end returns that verdict.
 */
#include "analysis/kit/frame_pipeline.h"

#include <algorithm>
#include <new>

#include "analysis/kit/frame_analyzer.h"
#include "analysis/kit/frame_rule.h"
#include "analysis/kit/pipeline_stages.h"
#include "analysis/kit/processors.h"

namespace {

// Below this many frames a thread of its own is not worth starting.
constexpr std::uint64_t FRAMES_PER_JOB = 1024;
// What one run takes of the input and gives of features, at most: about 110 runs for an
// hour of 20 ms frames, and under a megabyte of buffers per run.
constexpr std::size_t RUN_SAMPLE_BYTES = 1 << 19;
constexpr std::size_t RUN_VALUES = 1 << 16;

std::uint64_t rounded_up(std::uint64_t count, std::uint64_t step) { return (count + step - 1) / step; }

}  // namespace

frame_pipeline::frame_pipeline(unsigned int features, unsigned int frame_ms, run_analysis_maker make)
    : features(features), frame_ms(frame_ms), make(make != nullptr ? make : frame_analyzer::make)
{
}

frame_pipeline::~frame_pipeline() = default;

unsigned int frame_pipeline::default_jobs(std::uint64_t frames)
{
    const unsigned int usable = processors::usable();
    if (frames == i_frame_source::UNKNOWN_FRAMES) return usable;
    // 5000 frames give 5000 / 1024 = 4 threads, or fewer where fewer processors are usable; an
    // input under 1024 frames is raised from 0 to 1.
    return static_cast<unsigned int>(std::min<std::uint64_t>(usable, std::max<std::uint64_t>(1, frames / FRAMES_PER_JOB)));
}

std::size_t frame_pipeline::run_frames() const
{
    const std::size_t frame_bytes = static_cast<std::size_t>(frame_rule(frame_ms).frame_bytes());
    // The tighter budget wins: a 20 ms frame is 320 bytes, so samples allow 524288 / 320 = 1638
    // frames, while 20 features allow 65536 / 20 = 3276. The floor of 1 keeps a frame larger than
    // a budget from giving runs of no frames.
    return std::max<std::size_t>(1, std::min(RUN_SAMPLE_BYTES / frame_bytes, RUN_VALUES / features));
}

bool frame_pipeline::run(i_frame_source& source, i_frame_sink& sink, unsigned int jobs, std::string& why)
{
    done = 0;
    const std::uint64_t total = source.frames_known();
    const bool known = total != i_frame_source::UNKNOWN_FRAMES;
    if (jobs == 0) jobs = default_jobs(total);
    std::size_t most = run_frames();
    // Every thread gets a run of a short input, and no thread is started for nothing.
    if (known) most = static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(most, rounded_up(total, jobs))));
    // Needs the run size settled just before: 3000 frames on 4 threads make runs of 750 and keep
    // all 4, while 5 frames on 8 threads make runs of 1 and keep 5.
    if (known) jobs = static_cast<unsigned int>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(jobs, rounded_up(total, most))));

    pipeline_stages work(source, sink, features, frame_ms, make, most, jobs);
    // Not one thread: this one fills, analyses and puts in turn.
    if (!work.start()) return run_here(source, sink, why);
    work.put_all(done);
    work.join();
    if (work.out_of_memory()) {
        why = "out of memory while analysing " + source.shown();
        return false;
    }
    if (work.sink_failed) {
        why = work.sink_why;
        return false;
    }
    return source.finish(why);
}

void frame_pipeline::prepare()
{
    if (!own_analysis) own_analysis = make(features, frame_ms);
}

bool frame_pipeline::step(i_frame_source& source, i_frame_sink& sink, bool wait, e_fill& got, std::string& why)
{
    try {
        got = source.fill(own_run, run_frames(), wait);
        // Neither nothing_yet nor ended is a failure; the caller tells them apart by got.
        if (got != e_fill::frames) return true;
        prepare();
        own_run.values.resize(own_run.frames * features);
        own_analysis->analyze(own_run, own_run.values.data());
        sink.prepare(own_run);
        if (!sink.put(own_run, why)) return false;
        done += own_run.frames;
        return true;
    } catch (const std::bad_alloc&) {
        why = "out of memory while analysing " + source.shown();
        return false;
    }
}

bool frame_pipeline::run_here(i_frame_source& source, i_frame_sink& sink, std::string& why)
{
    done = 0;
    for (e_fill got = e_fill::frames; got != e_fill::ended;)
        if (!step(source, sink, true, got, why)) return false;
    return source.finish(why);
}

bool frame_pipeline::pump(i_frame_source& source, i_frame_sink& sink, bool& ended, std::string& why)
{
    ended = false;
    e_fill got = e_fill::frames;
    while (got == e_fill::frames)
        if (!step(source, sink, false, got, why)) return false;
    // The source has nothing for now: ended stays false, and a later call goes on with the same
    // analysis and adds to the same done.
    if (got != e_fill::ended) return true;
    ended = true;
    return source.finish(why);
}
