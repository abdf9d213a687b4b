#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/kit/features/running_cmvn.h"
#include "tests/analysis/kit/features/reference_rows.h"

namespace {

// Row t over the mean and deviation of rows 0..t, equal to numpy's to 1e-12; the first row
// is all 0.
TEST(running_cmvn, equals_the_normalisation_up_to_each_row)
{
    const std::size_t width = 20, count = 80;
    const std::vector<double> rows = log_mel_rows(count, width, 8);
    running_cmvn step(width);
    const std::vector<double> got = in_runs(step, rows, {count});
    for (std::size_t c = 0; c < width; ++c) EXPECT_EQ(got[c], 0.0);
    std::vector<double> want;
    std::string why;
    if (!numpy_reference(rows, width, "running 600", want, why)) GTEST_SKIP() << why;
    expect_near_rows(got, want, 1e-12);
}

// Each row goes out as it comes, and the bits do not depend on how the input was cut.
TEST(running_cmvn, gives_each_row_at_once)
{
    const std::size_t width = 5, count = 30;
    const std::vector<double> rows = log_mel_rows(count, width, 2);
    running_cmvn whole(width);
    const std::vector<double> at_once = in_runs(whole, rows, {count});
    running_cmvn live(width);
    std::vector<double> out;
    for (std::size_t r = 0; r < count; ++r) {
        live.push(&rows[r * width], 1, out);
        ASSERT_EQ(out.size(), (r + 1) * width);
    }
    EXPECT_EQ(std::memcmp(out.data(), at_once.data(), out.size() * sizeof(double)), 0);
}

// Over a window of the last N rows: numpy's normalisation of rows max(0, t - N + 1) .. t for
// row t, a column that stays the same over the window 0 (two columns turn constant part
// way), whatever the runs, and across the statistics worked out afresh each N rows.
TEST(running_cmvn, normalises_each_row_over_the_last_rows_of_its_window)
{
    struct case_ {
        const char* name;
        std::size_t window, count;
    };
    const case_ cases[] = {
        {"a window of one row", 1, 20},
        {"a window of seven rows", 7, 90},
        {"a window of fifty rows, eight times over", 50, 400},
    };
    const std::size_t width = 6;
    std::string skipped;
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> rows = log_mel_rows(c.count, width, 5);
        for (std::size_t r = c.count / 3; r < c.count; ++r) rows[r * width + 3] = 5.25;
        for (std::size_t r = c.count / 2; r < c.count; ++r) rows[r * width + 4] = 1 / 3.0;
        running_cmvn one(width, c.window);
        const std::vector<double> by_rows = in_runs(one, rows, {1});
        running_cmvn runs(width, c.window);
        EXPECT_EQ(in_runs(runs, rows, {9, 2, 33}), by_rows);
        EXPECT_EQ(by_rows[(c.count - 1) * width + 3], 0.0);
        std::vector<double> want;
        std::string why;
        if (!numpy_reference(rows, width, "running " + std::to_string(c.window), want, why)) {
            skipped = why;
            continue;
        }
        expect_near_rows(by_rows, want, 1e-12);
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
