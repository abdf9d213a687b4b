#pragma once

#include <cstdint>

// The companion of performance_counter: the two values a measurement keeps, and the
// clock calls behind them, defined in performance_counter_<platform>.cpp. A failed call
// returns false plus the platform's error number. Internal to the common library.
class performance_counter_impl {
public:
    virtual ~performance_counter_impl() = default;

    static bool query_frequency(std::int64_t& ticks_per_second, unsigned& error);
    static bool query_counter(std::int64_t& count, unsigned& error);

    std::int64_t frequency = 0;
    std::int64_t start_count = 0;
};
