#pragma once

#include <memory>

#include "analysis/kit/i_run_analysis.h"

// The runs of a file or a pipe through the library's export analyze_mem_to_mem, as any host
// analyses: such a run carries the byte after its frames, so the frame rule of the export
// takes exactly its frames. The library's own messages (with --verbose or --log-dir) then
// trace each run.
class export_analysis : public i_run_analysis {
public:
    export_analysis(unsigned int features, unsigned int frame_ms) : features(features), frame_ms(frame_ms) {}

    void analyze(const frame_run& run, double* values) override;

    // The maker for a pipeline.
    static std::unique_ptr<i_run_analysis> make(unsigned int features, unsigned int frame_ms);

private:
    const unsigned int features;
    const unsigned int frame_ms;
};
