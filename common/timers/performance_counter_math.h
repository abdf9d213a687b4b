#pragma once

#include <cmath>
#include <cstdint>

// The stopwatch arithmetic, apart from the clock so that it can be checked exactly.

// Milliseconds between two counter values at the given ticks per second.
inline double counter_ticks_to_ms(std::int64_t start_count, std::int64_t current_count, std::int64_t frequency)
{
    const double ticks = static_cast<double>(current_count - start_count);
    return ticks / (static_cast<double>(frequency) * 0.001);
}

// Half up to whole milliseconds. Anything not positive (or not a number, after a
// failed clock read) is 0, since the conversion of a negative value is undefined.
inline std::uint64_t round_ms_half_up(double milliseconds)
{
    const double rounded = std::floor(milliseconds + 0.5);
    if (!(rounded > 0.0)) return 0;
    if (rounded >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(rounded);
}
