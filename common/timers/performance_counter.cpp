/*
 * Measures elapsed time as the difference between a stored start count and a fresh clock reading,
 * scaled by the stored frequency. reset takes both stored values, and the two getters return 0
 * until it has run; the whole-number getter rounds the result of the fractional one.
 */
#include "common/timers/performance_counter.h"

#include "common/log/log_guard.h"
#include "common/timers/performance_counter_impl.h"
#include "common/timers/performance_counter_math.h"

performance_counter::performance_counter() : impl(new performance_counter_impl), started(false) {}

performance_counter::~performance_counter() { delete impl; }

void performance_counter::reset()
{
    unsigned error = 0;
    if (!performance_counter_impl::query_frequency(impl->frequency, error)) {
        if (i_log* log = general_log())
            log->error("performance_counter.reset -- QueryPerformanceFrequency() failed. error = %u.", error);
    }
    if (!performance_counter_impl::query_counter(impl->start_count, error)) {
        if (i_log* log = general_log())
            log->error("performance_counter.reset -- QueryPerformanceCounter() failed. error = %u.", error);
    }
    started = true;
}

double performance_counter::get_elapsed_ms_f()
{
    // Before the first reset the frequency is still 0 and cannot serve as a divisor.
    if (!started) return 0.0;
    std::int64_t current = 0;
    unsigned error = 0;
    if (!performance_counter_impl::query_counter(current, error)) {
        if (i_log* log = general_log())
            log->error("performance_counter.get_elapsed_ms -- QueryPerformanceCounter() failed. error = %u.", error);
        return 0.0;
    }
    // At 10000000 ticks per second, a difference of 25000 ticks gives 2.5 ms, which
    // get_elapsed_ms_i rounds to 3.
    return counter_ticks_to_ms(impl->start_count, current, impl->frequency);
}

std::uint64_t performance_counter::get_elapsed_ms_i()
{
    if (!started) return 0;
    return round_ms_half_up(get_elapsed_ms_f());
}
