/*
 * Stores the parts of a date and time as plain numbers and hands them back exactly as they were
 * set. A new object is all zeros, with a month and day no calendar has; file_log gets this value
 * when no provider is installed, and the provider returns it when the clock cannot be read.
 */
#include "common/system/date_time.h"

date_time::date_time() : year(0), month(0), day(0), hour(0), minute(0), second(0), millisecond(0) {}

date_time::date_time(const date_time& other) = default;

date_time& date_time::operator=(const date_time& other) = default;

date_time::~date_time() = default;

void date_time::copy_from(const date_time* other)
{
    // Copying an object onto itself changes nothing, and the caller is not told when null was
    // ignored.
    if (other != nullptr) *this = *other;
}

std::uint32_t date_time::get_year() const { return year; }
std::uint32_t date_time::get_month() const { return month; }
std::uint32_t date_time::get_day() const { return day; }
std::uint32_t date_time::get_hour() const { return hour; }
std::uint32_t date_time::get_minute() const { return minute; }
std::uint32_t date_time::get_second() const { return second; }
std::uint32_t date_time::get_millisecond() const { return millisecond; }

void date_time::set_year(std::uint32_t value) { year = value; }
void date_time::set_month(std::uint32_t value) { month = value; }
void date_time::set_day(std::uint32_t value) { day = value; }
void date_time::set_hour(std::uint32_t value) { hour = value; }
void date_time::set_minute(std::uint32_t value) { minute = value; }
void date_time::set_second(std::uint32_t value) { second = value; }
void date_time::set_millisecond(std::uint32_t value) { millisecond = value; }
