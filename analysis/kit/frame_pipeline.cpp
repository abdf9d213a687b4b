#include "analysis/kit/frame_pipeline.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/kit/frame_analyzer.h"
#include "analysis/kit/frame_rule.h"
#include "analysis/kit/processors.h"
#include "analysis/kit/run_pool.h"

namespace {

// Below this many frames a thread of its own is not worth starting.
constexpr std::uint64_t FRAMES_PER_JOB = 1024;
// What one run takes of the input and gives of features, at most: about 110 runs for an
// hour of 20 ms frames, and under a megabyte of buffers per run.
constexpr std::size_t RUN_SAMPLE_BYTES = 1 << 19;
constexpr std::size_t RUN_VALUES = 1 << 16;
// Runs in use per thread: a run that takes longer (its thread was preempted) holds up the
// putting of those after it, which then wait in their runs rather than their threads. Up
// to a total that keeps the memory of many threads in bounds, but never fewer than two
// more than the threads, so that none waits while a run is put.
constexpr unsigned int RUNS_PER_JOB = 4;
constexpr unsigned int MOST_RUNS = 32;

std::uint64_t rounded_up(std::uint64_t count, std::uint64_t step) { return (count + step - 1) / step; }

// One threaded run: its stages, its threads and what went wrong in them.
class stages {
public:
    stages(i_frame_source& source, i_frame_sink& sink, unsigned int features, unsigned int frame_ms,
           run_analysis_maker make, std::size_t run_frames, unsigned int jobs)
        : source(source), sink(sink), features(features), frame_ms(frame_ms), make(make), run_frames(run_frames),
          // Each worker fills its own runs where the source allows it: the bytes it reads
          // are then in its own cache when it analyses them.
          fillers(source.parallel() && jobs > 1 ? jobs : 1),
          self_filling(source.parallel() && jobs > 1),
          pool(std::max(jobs + fillers + 2, std::min(RUNS_PER_JOB * jobs + 2, MOST_RUNS)), fillers)
    {
    }

    // The workers, then the fillers; false when not one of either could be had (then none runs).
    bool start(unsigned int jobs);
    // The putting, on the calling thread, until the last run is put or the run failed.
    void put_all(std::atomic<std::uint64_t>& done);
    void join();

    bool out_of_memory = false;
    bool sink_failed = false;
    std::string sink_why;

private:
    template <typename work>
    bool start_thread(work body);
    void fill_all();
    void analyse_all();
    void fill_and_analyse_all();
    void analyse(i_run_analysis& analysis, frame_run& run);
    void ran_out_of_memory();

    i_frame_source& source;
    i_frame_sink& sink;
    const unsigned int features, frame_ms;
    const run_analysis_maker make;
    const std::size_t run_frames;
    const unsigned int fillers;
    const bool self_filling;  // each worker fills its own runs
    run_pool pool;
    std::vector<std::thread> threads;
    std::atomic<bool> memory_failed{false};
};

bool stages::start(unsigned int jobs)
{
    // Fewer threads to be had (no thread, or no memory for one): those started do the work.
    if (self_filling) {
        for (unsigned int k = 0; k < jobs && start_thread([this] { fill_and_analyse_all(); }); ++k) {
        }
        for (unsigned int k = static_cast<unsigned int>(threads.size()); k < fillers; ++k) pool.filler_not_started();
        return !threads.empty();
    }
    for (unsigned int k = 0; k < jobs && start_thread([this] { analyse_all(); }); ++k) {
    }
    const std::size_t workers = threads.size();
    for (unsigned int k = 0; workers != 0 && k < fillers && start_thread([this] { fill_all(); }); ++k) {
    }
    const auto started = static_cast<unsigned int>(threads.size() - workers);
    // Fillers that could not be had are counted out, so that the others' end is seen.
    for (unsigned int k = started; k < fillers; ++k) pool.filler_not_started();
    if (started != 0) return true;
    // Without a filler the workers would wait for ever: they are let go.
    pool.stop();
    join();
    return false;
}

template <typename work>
bool stages::start_thread(work body)
{
    try {
        threads.emplace_back(body);
        return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
}

void stages::fill_all()
{
    try {
        while (frame_run* run = pool.take_free()) {
            const e_fill got = source.fill(*run, run_frames, true);
            if (got == e_fill::frames) {
                pool.give_filled(run);
                continue;
            }
            pool.give_back_unfilled(run);
            if (got == e_fill::ended) break;
        }
    } catch (const std::bad_alloc&) {
        ran_out_of_memory();
    }
    pool.filler_ended();
}

void stages::analyse_all()
{
    try {
        const std::unique_ptr<i_run_analysis> analysis = make(features, frame_ms);
        while (frame_run* run = pool.take_filled()) {
            analyse(*analysis, *run);
            pool.give_analysed(run);
        }
    } catch (const std::bad_alloc&) {
        ran_out_of_memory();
    }
}

void stages::fill_and_analyse_all()
{
    try {
        const std::unique_ptr<i_run_analysis> analysis = make(features, frame_ms);
        while (frame_run* run = pool.take_free()) {
            const e_fill got = source.fill(*run, run_frames, true);
            if (got != e_fill::frames) {
                pool.give_back_unfilled(run);
                if (got == e_fill::ended) break;
                continue;
            }
            analyse(*analysis, *run);
            pool.give_analysed_unqueued(run);
        }
    } catch (const std::bad_alloc&) {
        ran_out_of_memory();
    }
    pool.filler_ended();
}

void stages::analyse(i_run_analysis& analysis, frame_run& run)
{
    run.values.resize(run.frames * features);
    analysis.analyze(run, run.values.data());
    sink.prepare(run);
}

void stages::ran_out_of_memory()
{
    memory_failed = true;
    pool.stop();
}

void stages::put_all(std::atomic<std::uint64_t>& done)
{
    try {
        while (frame_run* run = pool.take_next()) {
            if (!sink.put(*run, sink_why)) {
                sink_failed = true;
                pool.stop();
                return;
            }
            done += run->frames;
            pool.give_put(run);
        }
    } catch (const std::bad_alloc&) {
        ran_out_of_memory();
    }
}

void stages::join()
{
    for (std::thread& t : threads) t.join();
    threads.clear();
    out_of_memory = memory_failed;
}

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
    return static_cast<unsigned int>(std::min<std::uint64_t>(usable, std::max<std::uint64_t>(1, frames / FRAMES_PER_JOB)));
}

std::size_t frame_pipeline::run_frames() const
{
    const std::size_t frame_bytes = static_cast<std::size_t>(frame_rule(frame_ms).frame_bytes());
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
    if (known) jobs = static_cast<unsigned int>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(jobs, rounded_up(total, most))));

    stages work(source, sink, features, frame_ms, make, most, jobs);
    // Not one thread: this one fills, analyses and puts in turn.
    if (!work.start(jobs)) return run_here(source, sink, why);
    work.put_all(done);
    work.join();
    if (work.out_of_memory) {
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
    if (got != e_fill::ended) return true;
    ended = true;
    return source.finish(why);
}
