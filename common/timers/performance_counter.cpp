#include "common/timers/performance_counter.h"

#include "common/timers/performance_counter_math.h"

std::uint64_t performance_counter::get_elapsed_ms_i()
{
    if (!started) return 0;
    return round_ms_half_up(get_elapsed_ms_f());
}
