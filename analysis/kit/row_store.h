#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/kit/output_file.h"

// Rows of doubles kept in order until an input has ended, then read back in order: in
// memory up to a bound, and the rows past it in a scratch file of the system's temporary
// folder (the host's own byte order), so that memory stays the same whatever the input's
// length. The file goes with the store.
class row_store {
public:
    // 8 MiB of values in memory: a file of up to about 35 minutes of 20 values at 20 ms.
    static constexpr std::size_t MEMORY_BYTES = 8u << 20;

    explicit row_store(std::size_t width, std::size_t memory_bytes = MEMORY_BYTES);

    // Keeps `count` rows; false with one sentence in why when the scratch file fails.
    // Throws std::bad_alloc.
    bool add(const double* rows, std::size_t count, std::string& why);
    // Rows kept.
    std::size_t rows() const { return held_rows; }

    // Once every row is added: the next rows in order, up to `most`, into out (resized to
    // what it holds); 0 at the end. -1 with why when the scratch file cannot be read.
    long long read(std::vector<double>& out, std::size_t most, std::string& why);

private:
    bool spill(const double* rows, std::size_t count, std::string& why);

    const std::size_t width;
    const std::size_t memory_rows;
    std::vector<double> memory;
    output_file scratch;
    std::size_t held_rows = 0;
    std::size_t spilled_rows = 0;
    std::size_t read_rows = 0;  // rows read back so far
    bool reading = false;
};
