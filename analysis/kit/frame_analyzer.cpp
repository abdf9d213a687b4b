#include "analysis/kit/frame_analyzer.h"

#include "analysis/exports/voxsift.h"

frame_analyzer::frame_analyzer(unsigned int features, unsigned int frame_ms)
    : features(features), frame_bytes(voxsift_frame_bytes(frame_ms)), analyzer(VOXSIFT_SAMPLE_RATE, frame_ms, features)
{
}

void frame_analyzer::analyze(const unsigned char* samples, std::size_t frames, double* values)
{
    // analyze_mem_to_mem's own loop: each frame read where it stands, its values written
    // straight into their row.
    for (std::size_t frame = 0; frame < frames; ++frame)
        analyzer.compute_frame(samples + frame * frame_bytes, values + frame * features);
}

std::unique_ptr<i_run_analysis> frame_analyzer::make(unsigned int features, unsigned int frame_ms)
{
    return std::make_unique<frame_analyzer>(features, frame_ms);
}
