#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/frame_analyzer.h"
#include "common/threading/thread.h"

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

struct analysis_elsewhere {
    frame_analyzer* analyzer;
    const unsigned char* pcm;
    std::size_t frames;
    double* values;
    static void run(void* self)
    {
        auto* job = static_cast<analysis_elsewhere*>(self);
        job->analyzer->analyze(job->pcm, job->frames, job->values);
    }
};

// A live call's frames are analysed on its stream's thread, one of the common library's, not
// the one that made the analyzer: the bits are the same there (on 32-bit Windows such a thread
// starts with the x87 precision of 53 bits where the main thread has 64, in which FFTW's
// scalar code, that of a 56-point transform among others, rounds otherwise).
TEST(frame_analyzer, gives_the_same_values_on_another_thread)
{
    const std::size_t frame_bytes = 16u * 7, frames = 40;
    std::mt19937 random(3);
    std::vector<unsigned char> pcm(frames * frame_bytes);
    for (unsigned char& b : pcm) b = static_cast<unsigned char>(random());
    frame_analyzer analyzer(40, 7);
    std::vector<double> here(frames * 40), there(frames * 40);
    analyzer.analyze(pcm.data(), frames, here.data());
    analysis_elsewhere job{&analyzer, pcm.data(), frames, there.data()};
    thread other;
    other.start(analysis_elsewhere::run, &job);
    other.join();
    EXPECT_EQ(there, here);
}

}  // namespace
