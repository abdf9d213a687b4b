#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "analysis/kit/i_frame_sink.h"
#include "analysis/kit/i_frame_source.h"
#include "analysis/kit/i_run_analysis.h"
#include "analysis/kit/run_pool.h"

// One threaded run of a frame pipeline: its stages (filling, analysing, putting), their
// threads and what went wrong in them.
class pipeline_stages {
public:
    pipeline_stages(i_frame_source& source, i_frame_sink& sink, unsigned int features, unsigned int frame_ms,
                    run_analysis_maker make, std::size_t run_frames, unsigned int jobs);

    // The workers, then the fillers; false when not one of either could be had (then none runs).
    bool start();
    // The putting, on the calling thread, until the last run is put or the run failed.
    void put_all(std::atomic<std::uint64_t>& done);
    void join();

    // What went wrong, once joined.
    bool out_of_memory() const { return memory_failed; }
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
    const unsigned int jobs;
    const unsigned int fillers;
    const bool self_filling;  // each worker fills its own runs
    run_pool pool;
    std::vector<std::thread> threads;
    std::atomic<bool> memory_failed{false};
};
