#pragma once

#include <cstdint>

#include "common/common_api.h"

class performance_counter_impl;

// Stopwatch on a monotonic high-resolution clock; reads 0 until the first reset.
class VARNEL_COMMON_API performance_counter {
public:
    performance_counter();
    virtual ~performance_counter();

    performance_counter(const performance_counter&) = delete;
    performance_counter& operator=(const performance_counter&) = delete;

    void reset();
    double get_elapsed_ms_f();
    std::uint64_t get_elapsed_ms_i();  // rounded half up

private:
    performance_counter_impl* impl;
    bool started;
};
