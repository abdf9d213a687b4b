#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/kit/memory_frame_sink.h"

namespace {

frame_run run_of(std::size_t frames, double first_value)
{
    frame_run run;
    run.frames = frames;
    for (std::size_t i = 0; i < frames * 2; ++i) run.values.push_back(first_value + static_cast<double>(i));
    // A run's buffer may hold more than its frames: only those count.
    run.values.push_back(-1);
    return run;
}

// Kept in order, taken from the front as a queue, or handed over whole.
TEST(memory_frame_sink, keeps_frames_in_order_for_a_queue_or_a_table)
{
    memory_frame_sink sink(2);
    std::string why;
    ASSERT_TRUE(sink.put(run_of(2, 0), why));
    ASSERT_TRUE(sink.put(run_of(1, 4), why));
    EXPECT_EQ(sink.frames(), 3u);
    double out[4] = {};
    EXPECT_EQ(sink.take(out, 1), 1u);
    EXPECT_EQ(std::vector<double>(out, out + 2), (std::vector<double>{0, 1}));
    EXPECT_EQ(sink.frames(), 2u);
    ASSERT_TRUE(sink.put(run_of(1, 6), why));
    EXPECT_EQ(sink.take(out, 2), 2u);
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{2, 3, 4, 5}));
    EXPECT_EQ(sink.take_all(), (std::vector<double>{6, 7}));
    EXPECT_EQ(sink.frames(), 0u);
    EXPECT_EQ(sink.take(out, 2), 0u);
}

}  // namespace
