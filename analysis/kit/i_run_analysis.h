#pragma once

#include <memory>

#include "analysis/kit/frame_run.h"

// What turns the frames of a run into their values, one for each analysing thread: the
// analyzer itself over whole frames (frame_analyzer), or a host's own way to the same
// values, such as the library's export for runs that carry the byte after their frames.
class i_run_analysis {
public:
    virtual ~i_run_analysis() = default;
    // The values of run.frames frames at run.samples, frames x features at values. Throws
    // std::bad_alloc when memory for the analysis cannot be had.
    virtual void analyze(const frame_run& run, double* values) = 0;
};

// Makes the analysis of one thread; throws std::bad_alloc.
using run_analysis_maker = std::unique_ptr<i_run_analysis> (*)(unsigned int features, unsigned int frame_ms);
