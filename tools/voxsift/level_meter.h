#pragma once

#include <atomic>
#include <cmath>
#include <string>

#include "analysis/kit/i_frame_sink.h"

// A sink in front of another that notes the level of the last frame put, for a live line.
class level_meter : public i_frame_sink {
public:
    level_meter(i_frame_sink& next, unsigned int frame_ms);

    void prepare(frame_run& run) override { next.prepare(run); }
    bool put(const frame_run& run, std::string& why) override;

    // The level of the last frame's samples in dB below full scale; -inf for silence or none.
    double last_level() const { return level.load(); }

    static double level_of(const unsigned char* pcm, std::size_t bytes);

private:
    i_frame_sink& next;
    const std::size_t frame_bytes;
    std::atomic<double> level{-INFINITY};  // read by the live line's thread
};
