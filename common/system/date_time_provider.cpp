#include "common/system/date_time_provider.h"

#include "common/system/date_time_provider_impl.h"

date_time_provider* volatile g_date_time_provider = nullptr;

date_time_provider::date_time_provider() = default;

date_time_provider::~date_time_provider() = default;

date_time date_time_provider::now()
{
    date_time result;
    date_time_provider_impl::local_time local{};
    // The clock cannot fail in practice; if it did, the zero date is the answer.
    if (!date_time_provider_impl::read_local_time(local)) return result;
    result.set_year(local.year);
    result.set_month(local.month);
    result.set_day(local.day);
    result.set_hour(local.hour);
    result.set_minute(local.minute);
    result.set_second(local.second);
    result.set_millisecond(local.millisecond);
    return result;
}
