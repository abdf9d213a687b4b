#pragma once

// The values the tool's options take, and the analysis's own limits, for the tool's command
// line and for the Python package, which checks what it passes on before the library does.
struct option_range {
    const char* name;
    unsigned long long lowest, highest;
};

class option_ranges {
public:
    static const option_range FEATURES;          // --features of analyze, filters, listen
    static const option_range MFCC;              // --mfcc, at most the features too
    static const option_range DELTAS;            // --deltas
    static const option_range PLOT_FEATURES;     // --features of plot, the rows of its picture
    static const option_range FRAME_MS;          // --frame-ms
    static const option_range JOBS;              // -j
    static const option_range SECONDS;           // --seconds of record and listen
    static const option_range ANALYSIS_FEATURES; // what analyze_mem_to_mem takes
    static const option_range ANALYSIS_FRAME_MS;

    // The range of that name, or null.
    static const option_range* find(const char* name);
};
