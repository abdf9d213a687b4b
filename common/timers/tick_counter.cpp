/*
 * Reads the process-wide stopwatch in whole milliseconds, giving 0 as long as no counter has been
 * set.
 */
#include "common/timers/tick_counter.h"

#include "common/timers/performance_counter.h"
#include "common/timers/process_counter.h"

performance_counter* g_process_counter = nullptr;

std::uint64_t tick_counter::get_current()
{
    performance_counter* counter = g_process_counter;
    return counter != nullptr ? counter->get_elapsed_ms_i() : 0;
}
