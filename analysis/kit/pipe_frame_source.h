#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/kit/frame_rule.h"
#include "analysis/kit/i_frame_source.h"

class audio_input;

// The frames of a pipe (standard input) as its bytes arrive: a run takes whatever frames
// have arrived once a byte follows them, without waiting to be full, so that a live source
// works; the bytes after its last frame begin the next run (the carry).
class pipe_frame_source : public i_frame_source {
public:
    pipe_frame_source(audio_input& in, unsigned int frame_ms) : in(in), rule(frame_ms) {}

    std::string shown() const override;
    e_fill fill(frame_run& run, std::size_t most, bool wait) override;
    bool finish(std::string& why) override;

private:
    // Reads after the carry until a frame and a byte after it are there, or the end; the bytes in the run.
    std::size_t read_some(frame_run& run, std::size_t capacity);

    audio_input& in;
    const frame_rule rule;
    std::vector<unsigned char> carry;
    std::uint64_t given = 0;  // frames handed out
    bool over = false;
};
