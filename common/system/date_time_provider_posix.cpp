/*
 * Reads the real-time clock once and splits that reading into local calendar fields, so the
 * milliseconds belong to the same instant as the seconds.
 */
#include "common/system/date_time_provider_impl.h"

#include <ctime>

bool date_time_provider_impl::read_local_time(local_time& now)
{
    timespec stamp;
    tm local;
    if (clock_gettime(CLOCK_REALTIME, &stamp) != 0 || localtime_r(&stamp.tv_sec, &local) == nullptr) return false;
    // tm counts years from 1900 and months from 0: 100 and 0 become 2000 and 1.
    now.year = static_cast<std::uint32_t>(local.tm_year + 1900);
    now.month = static_cast<std::uint32_t>(local.tm_mon + 1);
    now.day = static_cast<std::uint32_t>(local.tm_mday);
    now.hour = static_cast<std::uint32_t>(local.tm_hour);
    now.minute = static_cast<std::uint32_t>(local.tm_min);
    now.second = static_cast<std::uint32_t>(local.tm_sec);
    // Cuts rather than rounds: 999999999 ns gives 999, never 1000.
    now.millisecond = static_cast<std::uint32_t>(stamp.tv_nsec / 1000000);
    return true;
}
