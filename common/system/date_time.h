#pragma once

#include <cstdint>

#include "common/common_api.h"

// Broken-down local time as the logs print it. Checks and normalises nothing.
class VARNEL_COMMON_API date_time {
public:
    date_time();
    date_time(const date_time& other);
    date_time& operator=(const date_time& other);
    virtual ~date_time();

    void copy_from(const date_time* other);  // null leaves this unchanged

    std::uint32_t get_year() const { return year; }
    std::uint32_t get_month() const { return month; }
    std::uint32_t get_day() const { return day; }
    std::uint32_t get_hour() const { return hour; }
    std::uint32_t get_minute() const { return minute; }
    std::uint32_t get_second() const { return second; }
    std::uint32_t get_millisecond() const { return millisecond; }

    void set_year(std::uint32_t value) { year = value; }
    void set_month(std::uint32_t value) { month = value; }
    void set_day(std::uint32_t value) { day = value; }
    void set_hour(std::uint32_t value) { hour = value; }
    void set_minute(std::uint32_t value) { minute = value; }
    void set_second(std::uint32_t value) { second = value; }
    void set_millisecond(std::uint32_t value) { millisecond = value; }

private:
    std::uint32_t year;
    std::uint32_t month;
    std::uint32_t day;
    std::uint32_t hour;
    std::uint32_t minute;
    std::uint32_t second;
    std::uint32_t millisecond;
};
