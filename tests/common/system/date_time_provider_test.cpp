/*
 * Checks, without a reference clock, that the fields of now lie in calendar ranges and that its
 * milliseconds advance.
 */
#include "common/system/date_time_provider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(date_time_provider, now_counts_months_and_days_from_one_and_years_in_full)
{
    const date_time now = date_time_provider().now();
    // Rules out a year counted from 1900, which would be far below 2000.
    EXPECT_GE(now.get_year(), 2000u);
    EXPECT_GE(now.get_month(), 1u);
    EXPECT_LE(now.get_month(), 12u);
    EXPECT_GE(now.get_day(), 1u);
    EXPECT_LE(now.get_day(), 31u);
    EXPECT_LE(now.get_hour(), 23u);
    EXPECT_LE(now.get_minute(), 59u);
    // 60 leaves room for a leap second.
    EXPECT_LE(now.get_second(), 60u);
}

TEST(date_time_provider, milliseconds_move_within_the_second)
{
    date_time_provider provider;
    // Over some 30 readings 10 ms apart at least two different millisecond values show.
    const std::uint32_t first = provider.now().get_millisecond();
    bool moved = false;
    // Stops at the first different value, so a normal run takes few sleeps.
    for (int i = 0; i < 30 && !moved; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        moved = provider.now().get_millisecond() != first;
    }
    EXPECT_TRUE(moved);
}

}  // namespace
