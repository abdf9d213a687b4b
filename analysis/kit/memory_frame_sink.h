#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/kit/i_frame_sink.h"

// Keeps analysed frames in memory, in input order: a table of every frame (a picture needs
// them all at once), or a queue its consumer takes the oldest frames from as they come.
class memory_frame_sink : public i_frame_sink {
public:
    explicit memory_frame_sink(unsigned int features) : features(features) {}

    void prepare(frame_run&) override {}
    // Keeps the run's values; throws std::bad_alloc when memory runs out.
    bool put(const frame_run& run, std::string& why) override;

    // Frames kept and not taken yet.
    std::size_t frames() const { return (values.size() - taken) / features; }
    // Their values, row after row.
    const double* rows() const { return values.data() + taken; }
    // Moves up to `most` of the oldest frames to out (most x features doubles); how many.
    std::size_t take(double* out, std::size_t most);
    // Hands every frame kept over to the caller, leaving none.
    std::vector<double> take_all();

private:
    const unsigned int features;
    std::vector<double> values;
    std::size_t taken = 0;  // values at the front already taken
};
