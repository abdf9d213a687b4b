#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A run of consecutive frames of an input and their features. A run's buffers are kept
// from one run to the next, so that a long input reuses the same memory.
struct frame_run {
    std::uint64_t index = 0;        // runs count from 0 in the order of the input
    std::uint64_t first_frame = 0;  // the number of its first frame in the whole input
    std::size_t frames = 0;
    std::vector<unsigned char> samples;  // its frames' bytes and at least one byte after them
    std::vector<double> values;          // frames x features values, row after row
    std::string bytes;                   // what a sink made of the values, ready to be written
};

// Where analysed frames go, run by run: to a file, or into memory.
class i_frame_sink {
public:
    virtual ~i_frame_sink() = default;
    // On the thread that analysed the run, beside other runs: turns its values into bytes.
    virtual void prepare(frame_run& run) = 0;
    // One run at a time, in the order of the input; false with one sentence in why.
    virtual bool put(const frame_run& run, std::string& why) = 0;
};
