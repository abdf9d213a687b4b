#pragma once

#include <cstddef>
#include <memory>

#include "analysis/features/audio_analyzer.h"
#include "analysis/kit/i_run_analysis.h"

// Whole frames through the analysis library's own analyzer: for each frame the values
// analyze_mem_to_mem gives it, with no byte of the input after it needed. One analyzer
// plans its transform once and serves every run of its thread.
class frame_analyzer : public i_run_analysis {
public:
    // Plans the transform; throws std::bad_alloc.
    frame_analyzer(unsigned int features, unsigned int frame_ms);

    frame_analyzer(const frame_analyzer&) = delete;
    frame_analyzer& operator=(const frame_analyzer&) = delete;

    void analyze(const frame_run& run, double* values) override { analyze(run.samples, run.frames, values); }
    // The features of `frames` frames at samples, frames x features values at values.
    void analyze(const unsigned char* samples, std::size_t frames, double* values);

    // The maker of a pipeline whose runs go through the analyzer itself.
    static std::unique_ptr<i_run_analysis> make(unsigned int features, unsigned int frame_ms);

private:
    // The x87 precision a thread computes with, where the platform's threads differ in it (32-bit
    // Windows starts its own threads at 53 bits, the program's main thread at 64); FFTW's scalar
    // code, which transforms of lengths such as 56 use, computes there. 0 where threads agree.
    static unsigned int precision();
    static void set_precision(unsigned int control);

    const unsigned int planned_precision = precision();  // the thread that made the analyzer's
    const unsigned int features;
    const std::size_t frame_bytes;
    audio_analyzer analyzer;
};
