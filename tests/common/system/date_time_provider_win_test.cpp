#include "common/system/date_time_provider.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

// The C runtime's local time follows the system's time zone when TZ is not set.
TEST(date_time_provider_win, now_is_the_c_runtime_local_time)
{
    date_time_provider provider;
    // Retried when a second boundary falls between the two readings of the C runtime.
    bool compared = false;
    for (int attempt = 0; attempt < 10 && !compared; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const date_time now = provider.now();
        const std::time_t after = std::time(nullptr);
        if (before != after) continue;
        const std::tm* local = std::localtime(&before);
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(now.get_year(), static_cast<std::uint32_t>(local->tm_year + 1900));
        EXPECT_EQ(now.get_month(), static_cast<std::uint32_t>(local->tm_mon + 1));
        EXPECT_EQ(now.get_day(), static_cast<std::uint32_t>(local->tm_mday));
        EXPECT_EQ(now.get_hour(), static_cast<std::uint32_t>(local->tm_hour));
        EXPECT_EQ(now.get_minute(), static_cast<std::uint32_t>(local->tm_min));
        EXPECT_EQ(now.get_second(), static_cast<std::uint32_t>(local->tm_sec));
        compared = true;
    }
    EXPECT_TRUE(compared);
}

}  // namespace
