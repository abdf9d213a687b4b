/*
 * Backs the stopwatch with the POSIX monotonic clock, flattened to one nanosecond count so that
 * the frequency is a constant and its query cannot fail.
 */
#include "common/timers/performance_counter_impl.h"

#include <cerrno>
#include <ctime>

namespace {

// The monotonic clock counts nanoseconds.
constexpr std::int64_t NANOSECONDS_PER_SECOND = 1000000000;

}  // namespace

bool performance_counter_impl::query_frequency(std::int64_t& ticks_per_second, unsigned&)
{
    ticks_per_second = NANOSECONDS_PER_SECOND;
    return true;
}

bool performance_counter_impl::query_counter(std::int64_t& count, unsigned& error)
{
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        error = static_cast<unsigned>(errno);
        return false;
    }
    // 2 s and 500 ns become 2000000500.
    count = static_cast<std::int64_t>(now.tv_sec) * NANOSECONDS_PER_SECOND + now.tv_nsec;
    return true;
}
