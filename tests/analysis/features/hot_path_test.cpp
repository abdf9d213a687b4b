// As a build that asks for the AVX2 builds sees the marker; the test's own compiler flags
// say whether it runs under ThreadSanitizer.
#define VOXSIFT_CPU_CLONES 1
#include "analysis/features/hot_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#define TEXT_OF(...) #__VA_ARGS__
#define EXPANDED(...) TEXT_OF(__VA_ARGS__)

#if defined(__SANITIZE_THREAD__)
constexpr bool THREAD_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool THREAD_SANITIZER = true;
#else
constexpr bool THREAD_SANITIZER = false;
#endif
#else
constexpr bool THREAD_SANITIZER = false;
#endif

TEST(hot_path, builds_for_avx2_only_without_thread_sanitizer)
{
    const std::string marker = EXPANDED(VOXSIFT_HOT_PATH);
    if (THREAD_SANITIZER)
        EXPECT_EQ(marker, "");
    else
        EXPECT_NE(marker.find("target_clones"), std::string::npos) << marker;
}

}  // namespace
