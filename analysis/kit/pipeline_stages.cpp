#include "analysis/kit/pipeline_stages.h"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>

namespace {

// Runs in use per thread: a run that takes longer (its thread was preempted) holds up the
// putting of those after it, which then wait in their runs rather than their threads. Up
// to a total that keeps the memory of many threads in bounds, but never fewer than two
// more than the threads, so that none waits while a run is put.
constexpr unsigned int RUNS_PER_JOB = 4;
constexpr unsigned int MOST_RUNS = 32;

}  // namespace

pipeline_stages::pipeline_stages(i_frame_source& source, i_frame_sink& sink, unsigned int features, unsigned int frame_ms,
                                 run_analysis_maker make, std::size_t run_frames, unsigned int jobs)
    : source(source), sink(sink), features(features), frame_ms(frame_ms), make(make), run_frames(run_frames), jobs(jobs),
      // Each worker fills its own runs where the source allows it: the bytes it reads are
      // then in its own cache when it analyses them.
      fillers(source.parallel() && jobs > 1 ? jobs : 1), self_filling(source.parallel() && jobs > 1),
      pool(std::max(jobs + (self_filling ? 0 : fillers) + 2, std::min(RUNS_PER_JOB * jobs + 2, MOST_RUNS)), fillers)
{
}

bool pipeline_stages::start()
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
bool pipeline_stages::start_thread(work body)
{
    try {
        threads.emplace_back(body);
        return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
}

void pipeline_stages::fill_all()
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

void pipeline_stages::analyse_all()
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

void pipeline_stages::fill_and_analyse_all()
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

void pipeline_stages::analyse(i_run_analysis& analysis, frame_run& run)
{
    run.values.resize(run.frames * features);
    analysis.analyze(run, run.values.data());
    sink.prepare(run);
}

void pipeline_stages::ran_out_of_memory()
{
    memory_failed = true;
    pool.stop();
}

void pipeline_stages::put_all(std::atomic<std::uint64_t>& done)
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

void pipeline_stages::join()
{
    for (std::thread& t : threads) t.join();
    threads.clear();
}
