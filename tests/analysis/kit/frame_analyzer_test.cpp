#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/frame_analyzer.h"

namespace {

// Whole frames give the export's bits for the same frames, without the byte the export needs
// after them, and one analyzer serves run after run.
TEST(frame_analyzer, gives_the_exports_values_for_whole_frames)
{
    struct case_ {
        const char* name;
        unsigned features, frame_ms;
    };
    const case_ cases[] = {{"defaults", 20, 20}, {"odd sizes", 13, 25}, {"more filters than bins", 50, 2}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t frame_bytes = 16u * c.frame_ms, frames = 30;
        std::mt19937 random(c.features);
        std::vector<unsigned char> pcm(frames * frame_bytes + 1);
        for (unsigned char& b : pcm) b = static_cast<unsigned char>(random());
        std::vector<double> expected(frames * c.features);
        unsigned int count = 0;
        ASSERT_EQ(analyze_mem_to_mem(pcm.data(), static_cast<unsigned>(pcm.size()), c.features, c.frame_ms,
                                     expected.data(), &count), 1);
        frame_analyzer analyzer(c.features, c.frame_ms);
        std::vector<double> got(frames * c.features);
        analyzer.analyze(pcm.data(), 10, got.data());
        analyzer.analyze(pcm.data() + 10 * frame_bytes, frames - 10, got.data() + 10 * c.features);
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
