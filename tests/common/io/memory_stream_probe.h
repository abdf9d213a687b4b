#pragma once

#include <cstddef>

#include "common/io/memory_stream.h"

// The memory stream's friend in the tests: counts the blocks it holds.
struct memory_stream_probe {
    static std::size_t block_count(const memory_stream& s) { return s.blocks == nullptr ? 0 : s.blocks->size(); }
};
