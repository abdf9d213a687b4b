#include "tools/voxsift/export_analysis.h"

#include <new>

#include "analysis/exports/voxsift.h"

void export_analysis::analyze(const frame_run& run, double* values)
{
    unsigned int count = 0;
    const auto bytes = static_cast<unsigned int>(run.frames * voxsift_frame_bytes(frame_ms) + 1);
    // The arguments are checked: only memory for the analysis can be missing.
    if (analyze_mem_to_mem(run.samples, bytes, features, frame_ms, values, &count) != 1) throw std::bad_alloc();
}

std::unique_ptr<i_run_analysis> export_analysis::make(unsigned int features, unsigned int frame_ms)
{
    return std::make_unique<export_analysis>(features, frame_ms);
}
