#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A run of consecutive frames of an input and their features, as it passes through a
// frame pipeline. A run's buffers are kept from one run to the next, so that a long input
// reuses the same memory.
struct frame_run {
    std::uint64_t first_frame = 0;  // its first frame's number in the whole input: runs are put in this order
    std::size_t frames = 0;
    const unsigned char* samples = nullptr;  // its frames' bytes: in `buffer`, or where the source keeps them
    std::vector<unsigned char> buffer;       // bytes a source read for the run
    std::vector<double> values;              // frames x features values, row after row
    std::string bytes;                       // what a sink made of the values, ready to be written
};
