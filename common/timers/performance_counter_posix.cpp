#include "common/timers/performance_counter.h"

#include <cerrno>
#include <ctime>

#include "common/log/log_guard.h"
#include "common/timers/performance_counter_math.h"

namespace {

// The monotonic clock counts nanoseconds.
constexpr std::int64_t NANOSECONDS_PER_SECOND = 1000000000;

bool read_counter(std::int64_t& count)
{
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    count = static_cast<std::int64_t>(now.tv_sec) * NANOSECONDS_PER_SECOND + now.tv_nsec;
    return true;
}

}  // namespace

class performance_counter_impl {
public:
    virtual ~performance_counter_impl() = default;

    std::int64_t frequency = 0;
    std::int64_t start_count = 0;
};

performance_counter::performance_counter() : impl(new performance_counter_impl), started(false) {}

performance_counter::~performance_counter() { delete impl; }

void performance_counter::reset()
{
    impl->frequency = NANOSECONDS_PER_SECOND;
    if (!read_counter(impl->start_count)) {
        const int error = errno;
        if (i_log* log = general_log())
            log->error("performance_counter.reset -- QueryPerformanceCounter() failed. error = %u.",
                       static_cast<unsigned>(error));
    }
    started = true;
}

double performance_counter::get_elapsed_ms_f()
{
    if (!started) return 0.0;
    std::int64_t current = 0;
    if (!read_counter(current)) {
        const int error = errno;
        if (i_log* log = general_log())
            log->error("performance_counter.get_elapsed_ms -- QueryPerformanceCounter() failed. error = %u.",
                       static_cast<unsigned>(error));
        return 0.0;
    }
    return counter_ticks_to_ms(impl->start_count, current, impl->frequency);
}
