#include "common/system/date_time_provider.h"

#include <ctime>

date_time date_time_provider::now()
{
    date_time result;
    timespec stamp;
    tm local;
    // The wall clock cannot fail in practice; if it did, the zero date is the answer.
    if (clock_gettime(CLOCK_REALTIME, &stamp) != 0 || localtime_r(&stamp.tv_sec, &local) == nullptr) return result;
    result.set_year(static_cast<std::uint32_t>(local.tm_year + 1900));
    result.set_month(static_cast<std::uint32_t>(local.tm_mon + 1));
    result.set_day(static_cast<std::uint32_t>(local.tm_mday));
    result.set_hour(static_cast<std::uint32_t>(local.tm_hour));
    result.set_minute(static_cast<std::uint32_t>(local.tm_min));
    result.set_second(static_cast<std::uint32_t>(local.tm_sec));
    result.set_millisecond(static_cast<std::uint32_t>(stamp.tv_nsec / 1000000));
    return result;
}
