/*
 * Copies the Windows local time field by field; SYSTEMTIME holds the full year and counts months
 * from 1.
 */
#include "common/system/date_time_provider_impl.h"

#include <windows.h>

bool date_time_provider_impl::read_local_time(local_time& now)
{
    SYSTEMTIME local;
    GetLocalTime(&local);
    now.year = local.wYear;
    now.month = local.wMonth;
    now.day = local.wDay;
    now.hour = local.wHour;
    now.minute = local.wMinute;
    now.second = local.wSecond;
    now.millisecond = local.wMilliseconds;
    // GetLocalTime reports no failure.
    return true;
}
