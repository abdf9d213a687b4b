/*
 * Checks that a fresh wav_format reads as zero and that four of its fields return what was set;
 * 0xFFFE would come back negative if stored as a signed 16-bit number.
 */
#include "server/multimedia/wav_format.h"

#include <gtest/gtest.h>

namespace {

TEST(wav_format, starts_at_zero_and_keeps_what_is_set)
{
    wav_format f;
    EXPECT_EQ(f.get_audio_format(), 0);
    EXPECT_EQ(f.get_channel_count(), 0);
    EXPECT_EQ(f.get_bits_per_sample(), 0);
    EXPECT_EQ(f.get_sample_rate(), 0u);
    f.set_audio_format(0xFFFE);
    f.set_channel_count(6);
    f.set_bits_per_sample(32);
    f.set_sample_rate(192000);
    EXPECT_EQ(f.get_audio_format(), 0xFFFE);
    EXPECT_EQ(f.get_channel_count(), 6);
    EXPECT_EQ(f.get_bits_per_sample(), 32);
    EXPECT_EQ(f.get_sample_rate(), 192000u);
}

}  // namespace
