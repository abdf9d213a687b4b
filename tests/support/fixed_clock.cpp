/*
 * Builds dates field by field and swaps the global time provider for a fixed one. Each clock
 * remembers the provider it replaced, so nested clocks must be destroyed in the reverse order of
 * their creation.
 */
#include "tests/support/fixed_clock.h"

date_time make_date_time(std::uint32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                         std::uint32_t minute, std::uint32_t second, std::uint32_t millisecond)
{
    date_time t;
    t.set_year(year);
    t.set_month(month);
    t.set_day(day);
    t.set_hour(hour);
    t.set_minute(minute);
    t.set_second(second);
    t.set_millisecond(millisecond);
    return t;
}

fixed_clock::fixed_clock(const date_time& start) : current_(start), saved_(g_date_time_provider)
{
    g_date_time_provider = this;
}

fixed_clock::~fixed_clock() { g_date_time_provider = saved_; }
