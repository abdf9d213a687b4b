#include "analysis/kit/option_ranges.h"

#include <cstring>

#include "analysis/exports/voxsift.h"

// The tool keeps a frame's filters, frame length and threads in bounds that a person asks
// for; the analysis takes whatever its 32-bit counts hold.
const option_range option_ranges::FEATURES = {"features", 1, 4096};
const option_range option_ranges::MFCC = {"mfcc", 1, 4096};
const option_range option_ranges::DELTAS = {"deltas", 1, 2};
const option_range option_ranges::PLOT_FEATURES = {"plot-features", 1, 1024};
const option_range option_ranges::FRAME_MS = {"frame-ms", 1, 60000};
const option_range option_ranges::JOBS = {"jobs", 1, 1024};
// A day: the buffer of a call holds its seconds.
const option_range option_ranges::SECONDS = {"seconds", 1, 86400};
const option_range option_ranges::ANALYSIS_FEATURES = {"analysis-features", 1, 0xFFFFFFFFull};
const option_range option_ranges::ANALYSIS_FRAME_MS = {"analysis-frame-ms", 1, VOXSIFT_MAX_FRAME_MS};

const option_range* option_ranges::find(const char* name)
{
    static const option_range* const all[] = {&FEATURES, &MFCC,    &DELTAS,           &PLOT_FEATURES,
                                              &FRAME_MS, &JOBS,    &SECONDS,          &ANALYSIS_FEATURES,
                                              &ANALYSIS_FRAME_MS};
    if (name == nullptr) return nullptr;
    for (const option_range* range : all)
        if (std::strcmp(range->name, name) == 0) return range;
    return nullptr;
}
