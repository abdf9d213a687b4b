/*
 * Compares date_time_provider with localtime_r, field by field, under a time zone the fixture sets
 * and afterwards restores.
 */
#include "common/system/date_time_provider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Runs a case in a time zone 5:30 east of UTC, so local time cannot pass for UTC.
class date_time_provider_posix : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* saved = std::getenv("TZ");
        had_tz = saved != nullptr;
        // Copied because the pointer from getenv may not survive the setenv below. had_tz keeps an
        // unset variable apart from an empty one.
        if (had_tz) saved_tz = saved;
        // POSIX writes offsets with the sign reversed, so -5:30 lies east of UTC.
        setenv("TZ", "VST-5:30", 1);
        tzset();
    }
    void TearDown() override
    {
        if (had_tz)
            setenv("TZ", saved_tz.c_str(), 1);
        else
            unsetenv("TZ");
        // Makes the C library reread TZ, so later tests see the restored zone.
        tzset();
    }

    bool had_tz = false;
    std::string saved_tz;
};

TEST_F(date_time_provider_posix, now_is_the_c_library_local_time)
{
    date_time_provider provider;
    // Retried when a second boundary falls between the two readings of the C library.
    bool compared = false;
    for (int attempt = 0; attempt < 10 && !compared; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const date_time now = provider.now();
        const std::time_t after = std::time(nullptr);
        // Equal seconds on both sides prove that now fell within that same second.
        if (before != after) continue;
        std::tm local{};
        ASSERT_NE(localtime_r(&before, &local), nullptr);
        EXPECT_EQ(now.get_year(), static_cast<std::uint32_t>(local.tm_year + 1900));
        EXPECT_EQ(now.get_month(), static_cast<std::uint32_t>(local.tm_mon + 1));
        EXPECT_EQ(now.get_day(), static_cast<std::uint32_t>(local.tm_mday));
        EXPECT_EQ(now.get_hour(), static_cast<std::uint32_t>(local.tm_hour));
        EXPECT_EQ(now.get_minute(), static_cast<std::uint32_t>(local.tm_min));
        EXPECT_EQ(now.get_second(), static_cast<std::uint32_t>(local.tm_sec));
        EXPECT_LT(now.get_millisecond(), 1000u);
        compared = true;
    }
    // Fails if no attempt got as far as comparing.
    EXPECT_TRUE(compared);
}

}  // namespace
