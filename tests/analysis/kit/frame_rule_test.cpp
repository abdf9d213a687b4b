#include <gtest/gtest.h>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/frame_rule.h"

namespace {

// The analysis's count where a length fits its 32 bits, the same rule beyond them, and the
// whole frames of a live source.
TEST(frame_rule, counts_as_the_analysis_does)
{
    struct case_ {
        unsigned frame_ms;
        unsigned long long bytes, frames_in, whole;
    };
    const case_ cases[] = {
        {20, 0, 0, 0},     {20, 320, 0, 1},          {20, 321, 1, 1},
        {20, 640, 1, 2},   {20, 8000, 24, 25},       {1, 17, 1, 1},
        {20, 0xFFFFFFFFull, 13421772, 13421772},     {20, 1ull << 40, 3435973836ull, 3435973836ull},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame_ms) + " ms, " + std::to_string(c.bytes) + " bytes");
        const frame_rule rule(c.frame_ms);
        EXPECT_EQ(rule.frames_in(c.bytes), c.frames_in);
        EXPECT_EQ(rule.whole_frames(c.bytes), c.whole);
        if (c.bytes <= 0xFFFFFFFFull) {
            EXPECT_EQ(rule.frames_in(c.bytes), voxsift_frame_count(static_cast<unsigned>(c.bytes), c.frame_ms));
        }
    }
    EXPECT_EQ(frame_rule(20).too_short("'x'", 300),
              "'x' holds 300 bytes, too short for one 20 ms frame (more than 320 bytes are needed)");
}

}  // namespace
