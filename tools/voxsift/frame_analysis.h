#pragma once

#include <cstdint>
#include <string>

#include "analysis/kit/i_frame_sink.h"

class audio_input;

// The analysis of an input of any length: it reads the samples in runs of whole frames,
// analyses each run through analyze_mem_to_mem on one of `jobs` threads and hands the
// runs to a sink in input order, each as soon as it and those before it are done. Every
// thread keeps its buffers from run to run, so memory stays the same whatever the length.
// Frames are independent: the rows are those of one call over the whole input.
class frame_analysis {
public:
    frame_analysis(unsigned int features, unsigned int frame_ms) : features(features), frame_ms(frame_ms) {}

    // The frames of an input of `bytes` bytes, by the frame rule of the analysis.
    std::uint64_t frames_in(std::uint64_t bytes) const;
    // The threads worth using when none are asked for: one per 1024 frames, at most one
    // per processor this process may use; all of them for an input of unknown length.
    static unsigned int default_jobs(std::uint64_t frames, bool known);

    // Checks, before anything is read, that an input of known length holds a frame.
    bool holds_a_frame(const audio_input& in, std::string& why) const;
    // Reads the input to its end; false with one sentence in why (a failed read, a sink
    // that refused a run, memory that ran out, an input too short for one frame).
    bool run(audio_input& in, i_frame_sink& sink, unsigned int jobs, std::string& why);

    std::uint64_t frames_done() const { return done; }

private:
    const unsigned int features;
    const unsigned int frame_ms;
    std::uint64_t done = 0;
};
