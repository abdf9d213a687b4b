/*
 * Backs the stopwatch with the Windows performance counter; each query writes its output only on
 * success and otherwise hands back the GetLastError code.
 */
#include "common/timers/performance_counter_impl.h"

#include <windows.h>

bool performance_counter_impl::query_frequency(std::int64_t& ticks_per_second, unsigned& error)
{
    LARGE_INTEGER value;
    // The error is read straight after the failed call, before another call can replace it.
    if (!QueryPerformanceFrequency(&value)) {
        error = GetLastError();
        return false;
    }
    ticks_per_second = value.QuadPart;
    return true;
}

bool performance_counter_impl::query_counter(std::int64_t& count, unsigned& error)
{
    LARGE_INTEGER value;
    if (!QueryPerformanceCounter(&value)) {
        error = GetLastError();
        return false;
    }
    count = value.QuadPart;
    return true;
}
