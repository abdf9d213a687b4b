#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/voxsift_kit.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_builder.h"

namespace {

std::vector<unsigned char> random_pcm(std::size_t bytes)
{
    std::mt19937 random(7);
    std::vector<unsigned char> pcm(bytes);
    for (unsigned char& b : pcm) b = static_cast<unsigned char>(random());
    return pcm;
}

// Text is cut to the caller's buffer and its whole length returned, so a caller can ask again.
TEST(voxsift_kit, text_fits_the_callers_buffer_and_tells_its_length)
{
    const std::string whole = "'x' holds 300 bytes, too short for one 20 ms frame (more than 320 bytes are needed)";
    char small[8];
    EXPECT_EQ(voxsift_kit_too_short("'x'", 300, 20, small, sizeof small), whole.size());
    EXPECT_STREQ(small, "'x' hol");
    std::vector<char> room(whole.size() + 1);
    EXPECT_EQ(voxsift_kit_too_short("'x'", 300, 20, room.data(), static_cast<unsigned>(room.size())), whole.size());
    EXPECT_EQ(std::string(room.data()), whole);
    EXPECT_EQ(voxsift_kit_filter_count_warning(80, 20, small, sizeof small), 0u);
    EXPECT_STREQ(small, "");
    unsigned long long low = 0, high = 0;
    EXPECT_EQ(voxsift_kit_option_range("seconds", &low, &high), 1);
    EXPECT_EQ(high, 86400u);
    EXPECT_EQ(voxsift_kit_option_range("no such option", &low, &high), 0);
    EXPECT_EQ(voxsift_kit_frames_in(321, 20), 1u);
    EXPECT_EQ(voxsift_kit_whole_frames(640, 20), 2u);
    EXPECT_EQ(voxsift_kit_frames_in(1000, 0), 0u);
}

// The kit's analyses give analyze_mem_to_mem's bits: over a whole buffer, and over bytes
// pushed a little at a time, with the frames taken as they come.
TEST(voxsift_kit, analyses_give_the_exports_values)
{
    const std::vector<unsigned char> pcm = random_pcm(16000 * 2 + 99);
    std::vector<double> expected(voxsift_output_count(static_cast<unsigned>(pcm.size()), 13, 25));
    unsigned int count = 0;
    ASSERT_EQ(analyze_mem_to_mem(pcm.data(), static_cast<unsigned>(pcm.size()), 13, 25, expected.data(), &count), 1);

    std::vector<double> whole(expected.size());
    unsigned long long frames = 0;
    ASSERT_EQ(voxsift_kit_analyze(pcm.data(), pcm.size(), 13, 25, whole.data(), &frames), 1);
    EXPECT_EQ(frames * 13, expected.size());
    EXPECT_EQ(whole, expected);
    EXPECT_EQ(voxsift_kit_analyze(pcm.data(), 400, 13, 25, whole.data(), &frames), 0) << "one frame, no byte after it";

    voxsift_kit_frames* stream = voxsift_kit_frames_open(13, 25, 0);
    ASSERT_NE(stream, nullptr);
    std::vector<double> taken;
    for (std::size_t at = 0; at < pcm.size(); at += 777) {
        ASSERT_EQ(voxsift_kit_frames_push(stream, pcm.data() + at, std::min<std::size_t>(777, pcm.size() - at)), 1);
        std::vector<double> some(voxsift_kit_frames_ready(stream) * 13);
        EXPECT_EQ(voxsift_kit_frames_take(stream, some.data(), some.size() / 13), some.size() / 13);
        taken.insert(taken.end(), some.begin(), some.end());
    }
    ASSERT_EQ(voxsift_kit_frames_end(stream), 1);
    EXPECT_EQ(voxsift_kit_frames_ready(stream), 0u);
    voxsift_kit_frames_close(stream);
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(voxsift_kit_frames_open(13, 0, 0), nullptr);
    EXPECT_EQ(voxsift_kit_frames_push(nullptr, pcm.data(), 1), 0);
    voxsift_kit_frames_close(nullptr);
}

// A file's facts and the kit's verdict, as the tool's check gives them.
TEST(voxsift_kit, inspects_wav_files)
{
    temp_dir dir;
    wav_builder().declare(16000).write(dir.file("cut.wav"));
    voxsift_kit_wav_facts facts;
    ASSERT_EQ(voxsift_kit_inspect_wav(dir.file("cut.wav").c_str(), &facts), 1);
    EXPECT_EQ(facts.code, VOXSIFT_KIT_WAV_DAMAGED);
    EXPECT_EQ(facts.rate, 8000u);
    EXPECT_EQ(facts.declared, 16000u);
    EXPECT_EQ(facts.present, 320u);
    EXPECT_EQ(facts.offset, 44u);
    char text[128];
    voxsift_kit_wav_reason(&facts, text, sizeof text);
    EXPECT_STREQ(text, "declares 1.00 s of audio, holds 0.02 s");
    voxsift_kit_wav_warning(&facts, "'cut.wav'", text, sizeof text);
    EXPECT_STREQ(text, "'cut.wav' declares 1.00 s of audio, holds 0.02 s; analysing the 0.02 s present");

    EXPECT_EQ(voxsift_kit_inspect_wav(dir.file("none.wav").c_str(), &facts), 0);
    EXPECT_EQ(facts.code, VOXSIFT_WAV_UNREADABLE);
    EXPECT_EQ(voxsift_kit_inspect_wav(nullptr, &facts), 0);
}

}  // namespace
