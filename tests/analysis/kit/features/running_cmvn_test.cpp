#include <gtest/gtest.h>

#include <cstring>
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
    if (!numpy_reference(rows, width, "running", want, why)) GTEST_SKIP() << why;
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

}  // namespace
