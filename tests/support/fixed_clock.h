#pragma once

#include <cstdint>

#include "common/system/date_time.h"
#include "common/system/date_time_provider.h"

// A date from its fields, for stamps in tests.
date_time make_date_time(std::uint32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                         std::uint32_t minute, std::uint32_t second, std::uint32_t millisecond);

// Stands in for the process-wide clock while it lives and answers whatever time the
// test set; the original provider comes back at destruction. Single-threaded use.
class fixed_clock : public date_time_provider {
public:
    explicit fixed_clock(const date_time& start);
    ~fixed_clock() override;
    fixed_clock(const fixed_clock&) = delete;
    fixed_clock& operator=(const fixed_clock&) = delete;

    date_time now() override { ++calls_; return current_; }
    void set(const date_time& when) { current_ = when; }
    unsigned calls() const { return calls_; }

private:
    date_time current_;
    date_time_provider* saved_;
    unsigned calls_ = 0;
};
