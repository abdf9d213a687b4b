#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/frame_pipeline.h"
#include "analysis/kit/memory_frame_sink.h"
#include "analysis/kit/pushed_frame_source.h"

namespace {

std::vector<unsigned char> random_pcm(std::size_t bytes, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> pcm(bytes);
    for (unsigned char& b : pcm) b = static_cast<unsigned char>(random());
    return pcm;
}

std::vector<double> exported_values(const std::vector<unsigned char>& pcm, unsigned features, unsigned frame_ms)
{
    std::vector<double> out(voxsift_output_count(static_cast<unsigned>(pcm.size()), features, frame_ms));
    unsigned int count = 0;
    EXPECT_EQ(analyze_mem_to_mem(pcm.data(), static_cast<unsigned>(pcm.size()), features, frame_ms, out.data(), &count), 1);
    return out;
}

// A source over bytes in memory that a test shapes: of a known length (given at offsets,
// from several threads at once) or not, with a run's frames capped, slow, or failing.
class test_source : public i_frame_source {
public:
    test_source(const std::vector<unsigned char>& pcm, unsigned frame_ms, bool known)
        : pcm(pcm), frame_bytes(16ull * frame_ms), total((pcm.size() - 1) / frame_bytes), known(known)
    {
    }

    std::string shown() const override { return "'the test'"; }
    std::uint64_t frames_known() const override { return known ? total : UNKNOWN_FRAMES; }
    bool parallel() const override { return known; }
    e_fill fill(frame_run& run, std::size_t most, bool) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (given >= total || given >= fail_at) return e_fill::ended;
        run.first_frame = given;
        run.frames = static_cast<std::size_t>(std::min<std::uint64_t>({most, total - given, cap}));
        run.samples = pcm.data() + given * frame_bytes;
        given += run.frames;
        ++fills;
        return e_fill::frames;
    }
    bool finish(std::string& why) override
    {
        if (given < total) why = "'the test' failed";
        return given >= total;
    }

    std::uint64_t cap = ~std::uint64_t{0};      // frames of one run at most
    std::uint64_t fail_at = ~std::uint64_t{0};  // the input fails here
    int fills = 0;

private:
    const std::vector<unsigned char>& pcm;
    const std::uint64_t frame_bytes, total;
    const bool known;
    std::mutex lock;
    std::uint64_t given = 0;
};

// Keeps the values and the order the runs came in; a put that takes its time, or fails.
class test_sink : public memory_frame_sink {
public:
    explicit test_sink(unsigned features) : memory_frame_sink(features) {}
    bool put(const frame_run& run, std::string& why) override
    {
        if (in_order && run.first_frame != next) in_order = false;
        next = run.first_frame + run.frames;
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (puts++ == fail_on) {
            why = "the sink failed";
            return false;
        }
        return memory_frame_sink::put(run, why);
    }
    bool slow = false;
    int fail_on = -1;
    int puts = 0;
    bool in_order = true;
    std::uint64_t next = 0;
};

// The values of a pipeline are those of one export call over the whole input, whatever the
// threads, the run sizes or the way the runs are put.
TEST(frame_pipeline, gives_the_values_of_one_analysis_over_the_whole_input)
{
    const std::vector<unsigned char> pcm = random_pcm(16000 * 90 + 7, 1);
    struct case_ {
        const char* name;
        unsigned features, frame_ms, jobs;
        bool known;
        std::uint64_t cap;
        bool slow;
    };
    const case_ cases[] = {
        {"a file on one thread", 20, 20, 1, true, ~0ull, false},
        {"a file on eight threads", 20, 20, 8, true, ~0ull, false},
        {"a file on more threads than runs", 13, 25, 64, true, ~0ull, false},
        {"a pipe in runs of three frames, slowly put", 40, 10, 4, false, 3, true},
        {"a pipe of long frames", 2, 1000, 3, false, ~0ull, false},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        test_source source(pcm, c.frame_ms, c.known);
        source.cap = c.cap;
        test_sink sink(c.features);
        sink.slow = c.slow;
        frame_pipeline pipeline(c.features, c.frame_ms);
        std::string why;
        ASSERT_TRUE(pipeline.run(source, sink, c.jobs, why)) << why;
        EXPECT_TRUE(sink.in_order);
        EXPECT_EQ(pipeline.frames_done(), (pcm.size() - 1) / (16u * c.frame_ms));
        EXPECT_EQ(sink.take_all(), exported_values(pcm, c.features, c.frame_ms));
    }
}

TEST(frame_pipeline, on_one_thread_and_by_pump_the_values_are_the_same)
{
    const std::vector<unsigned char> pcm = random_pcm(16000 * 3 + 1, 2);
    const std::vector<double> expected = exported_values(pcm, 20, 20);
    frame_pipeline here(20, 20);
    test_source source(pcm, 20, false);
    source.cap = 7;
    test_sink sink(20);
    std::string why;
    ASSERT_TRUE(here.run_here(source, sink, why)) << why;
    EXPECT_EQ(sink.take_all(), expected);

    // Bytes pushed a few at a time: each pump puts what has a byte after it.
    frame_pipeline pumped(20, 20);
    pushed_frame_source pushed(20, false);
    memory_frame_sink kept(20);
    bool ended = false;
    for (std::size_t at = 0; at < pcm.size(); at += 1000) {
        pushed.push(pcm.data() + at, std::min<std::size_t>(1000, pcm.size() - at));
        ASSERT_TRUE(pumped.pump(pushed, kept, ended, why)) << why;
        EXPECT_FALSE(ended);
        EXPECT_EQ(kept.frames(), (std::min(at + 1000, pcm.size()) - 1) / 320);
    }
    pushed.end();
    ASSERT_TRUE(pumped.pump(pushed, kept, ended, why)) << why;
    EXPECT_TRUE(ended);
    EXPECT_EQ(kept.take_all(), expected);
}

// A failure anywhere ends the run with its one sentence, and no thread is left behind.
TEST(frame_pipeline, a_failing_source_sink_or_memory_ends_the_run_with_its_reason)
{
    const std::vector<unsigned char> pcm = random_pcm(16000 * 30 + 1, 3);
    struct case_ {
        const char* name;
        std::uint64_t fail_at;
        int fail_on;
        bool no_memory;
        const char* why;
    };
    const case_ cases[] = {
        {"the input", 100, -1, false, "'the test' failed"},
        {"the sink", ~0ull, 2, false, "the sink failed"},
        {"memory for the analysis", ~0ull, -1, true, "out of memory while analysing 'the test'"},
    };
    for (const case_& c : cases) {
        for (unsigned jobs : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(jobs) + " jobs");
            test_source source(pcm, 20, true);
            source.cap = 10;
            source.fail_at = c.fail_at;
            test_sink sink(20);
            sink.fail_on = c.fail_on;
            const run_analysis_maker no_memory = [](unsigned, unsigned) -> std::unique_ptr<i_run_analysis> {
                throw std::bad_alloc();
            };
            frame_pipeline pipeline(20, 20, c.no_memory ? no_memory : nullptr);
            std::string why;
            EXPECT_FALSE(pipeline.run(source, sink, jobs, why));
            EXPECT_EQ(why, c.why);
            EXPECT_TRUE(sink.in_order);
        }
    }
}

}  // namespace
