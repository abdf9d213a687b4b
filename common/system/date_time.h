#pragma once

#include <cstdint>

#include "common/common_api.h"

// Broken-down local time as the logs print it. Checks and normalises nothing. Every
// member is out of line, so a host built against these declarations links to the DLL.
class VARNEL_COMMON_API date_time {
public:
    date_time();
    date_time(const date_time& other);
    date_time& operator=(const date_time& other);
    virtual ~date_time();

    void copy_from(const date_time* other);  // null leaves this unchanged

    std::uint32_t get_year() const;
    std::uint32_t get_month() const;
    std::uint32_t get_day() const;
    std::uint32_t get_hour() const;
    std::uint32_t get_minute() const;
    std::uint32_t get_second() const;
    std::uint32_t get_millisecond() const;

    void set_year(std::uint32_t value);
    void set_month(std::uint32_t value);
    void set_day(std::uint32_t value);
    void set_hour(std::uint32_t value);
    void set_minute(std::uint32_t value);
    void set_second(std::uint32_t value);
    void set_millisecond(std::uint32_t value);

private:
    std::uint32_t year;
    std::uint32_t month;
    std::uint32_t day;
    std::uint32_t hour;
    std::uint32_t minute;
    std::uint32_t second;
    std::uint32_t millisecond;
};
