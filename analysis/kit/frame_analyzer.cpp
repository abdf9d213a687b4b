#include "analysis/kit/frame_analyzer.h"

#include "analysis/exports/voxsift.h"

frame_analyzer::frame_analyzer(unsigned int features, unsigned int frame_ms)
    : features(features), frame_bytes(voxsift_frame_bytes(frame_ms)), analyzer(VOXSIFT_SAMPLE_RATE, frame_ms, features)
{
}

void frame_analyzer::analyze(const unsigned char* samples, std::size_t frames, double* values)
{
    // A frame gives the same bits on any thread: that of a live call's stream among them.
    const unsigned int own = precision();
    if (own != planned_precision) set_precision(planned_precision);
    // analyze_mem_to_mem's own loop: each frame read where it stands, its values written
    // straight into their row.
    for (std::size_t frame = 0; frame < frames; ++frame)
        analyzer.compute_frame(samples + frame * frame_bytes, values + frame * features);
    if (own != planned_precision) set_precision(own);
}

std::unique_ptr<i_run_analysis> frame_analyzer::make(unsigned int features, unsigned int frame_ms)
{
    return std::make_unique<frame_analyzer>(features, frame_ms);
}
