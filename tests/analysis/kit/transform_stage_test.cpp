#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/kit/feature_steps.h"
#include "analysis/kit/memory_frame_sink.h"
#include "analysis/kit/transform_stage.h"
#include "tests/analysis/kit/features/reference_rows.h"

namespace {

constexpr unsigned FEATURES = 20;

struct stage_case {
    const char* name;
    feature_steps steps;
    const char* reference;  // reference.py's steps
    bool running = false;
};

feature_steps steps_of(unsigned mfcc, double lifter, unsigned deltas, bool cmvn)
{
    feature_steps s;
    s.mfcc = mfcc;
    s.lifter = lifter;
    s.deltas = deltas;
    s.cmvn = cmvn;
    return s;
}

// The rows the stage hands on when the analysis gives `rows` in runs of the given sizes,
// each prepared and put as a pipeline does.
std::vector<double> through_stage(const stage_case& c, const std::vector<double>& rows,
                                  const std::vector<std::size_t>& sizes, std::size_t kept_in_memory = 8u << 20)
{
    const std::size_t width = c.steps.width(FEATURES);
    memory_frame_sink sink(static_cast<unsigned>(width));
    transform_stage stage(c.steps, FEATURES, sink,
                          c.running ? transform_stage::e_normalisation::running
                                    : transform_stage::e_normalisation::whole_input,
                          kept_in_memory);
    EXPECT_EQ(stage.width(), width);
    const std::size_t count = rows.size() / FEATURES;
    std::string why;
    for (std::size_t at = 0, i = 0; at < count; ++i) {
        frame_run run;
        run.first_frame = at;
        run.frames = std::min(sizes[i % sizes.size()], count - at);
        run.values.assign(rows.begin() + static_cast<std::ptrdiff_t>(at * FEATURES),
                          rows.begin() + static_cast<std::ptrdiff_t>((at + run.frames) * FEATURES));
        stage.prepare(run);
        EXPECT_TRUE(stage.put(run, why)) << why;
        at += run.frames;
    }
    EXPECT_TRUE(stage.finish(why)) << why;
    return sink.take_all();
}

// Within 1e-12 of each value's size (1e-12 itself for values under 1).
void expect_close_rows(const std::vector<double>& got, const std::vector<double>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], 1e-12 * std::max(1.0, std::fabs(want[i]))) << "value " << i;
}

const stage_case CASES[] = {
    {"13 cepstra", steps_of(13, 0, 0, false), "dct 13 0"},
    {"20 cepstra liftered by 22", steps_of(20, 22, 0, false), "dct 20 22"},
    {"first-order deltas", steps_of(0, 0, 1, false), "deltas 1"},
    {"second-order deltas", steps_of(0, 0, 2, false), "deltas 2"},
    {"whole-input normalisation", steps_of(0, 0, 0, true), "cmvn"},
    {"cepstra, deltas and normalisation", steps_of(13, 22, 2, true), "dct 13 22 deltas 2 cmvn"},
    {"running normalisation after deltas", steps_of(0, 0, 1, true), "deltas 1 running 600", true},
};

// Each step and their chain against numpy's computation of the definitions; the rows are
// the same bits whichever runs the analysis gives.
TEST(transform_stage, gives_the_steps_of_the_definitions_whatever_the_runs)
{
    const std::vector<double> rows = log_mel_rows(57, FEATURES, 3);
    for (const stage_case& c : CASES) {
        SCOPED_TRACE(c.name);
        const std::vector<double> one_by_one = through_stage(c, rows, {1});
        const std::vector<double> in_runs = through_stage(c, rows, {7, 3, 64, 2});
        ASSERT_EQ(one_by_one.size(), 57 * c.steps.width(FEATURES));
        EXPECT_EQ(one_by_one, in_runs);
        std::vector<double> want;
        std::string why;
        if (!numpy_reference(rows, FEATURES, c.reference, want, why)) {
            std::printf("numpy comparison skipped: %s\n", why.c_str());
            continue;
        }
        expect_close_rows(in_runs, want);
    }
}

// Past what it keeps in memory a whole-input normalisation keeps the rows in a scratch
// file, and gives the same bits.
TEST(transform_stage, keeps_the_rows_beyond_its_memory_in_a_file)
{
    const std::vector<double> rows = log_mel_rows(300, FEATURES, 5);
    const stage_case c = CASES[5];
    const std::vector<double> in_memory = through_stage(c, rows, {16});
    const std::vector<double> spilled = through_stage(c, rows, {16}, 10 * 39 * sizeof(double));
    ASSERT_EQ(in_memory.size(), 300u * 39);
    EXPECT_EQ(spilled, in_memory);
}

// Without deltas or normalisation nothing waits: each run goes on as it is put, and the
// next sink's prepare runs beside the analysis.
TEST(transform_stage, hands_each_run_on_at_once_without_ordered_steps)
{
    struct counting_sink : memory_frame_sink {
        counting_sink() : memory_frame_sink(13) {}
        void prepare(frame_run&) override { ++prepared; }
        int prepared = 0;
    } sink;
    transform_stage stage(steps_of(13, 0, 0, false), FEATURES, sink);
    frame_run run;
    run.frames = 4;
    run.values = log_mel_rows(4, FEATURES, 1);
    stage.prepare(run);
    EXPECT_EQ(sink.prepared, 1);
    EXPECT_EQ(run.values.size(), 4u * 13);
    std::string why;
    ASSERT_TRUE(stage.put(run, why));
    EXPECT_EQ(sink.frames(), 4u);
}

}  // namespace
