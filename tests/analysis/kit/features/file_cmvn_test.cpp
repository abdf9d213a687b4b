#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "analysis/kit/features/file_cmvn.h"
#include "tests/analysis/kit/features/reference_rows.h"

namespace {

// Each column less its mean, over its population deviation (1 where that is 0: column 1
// of these rows is always 0), equal to numpy's to 1e-12.
TEST(file_cmvn, equals_the_normalisation_over_the_input)
{
    struct case_ {
        const char* name;
        std::size_t rows, width;
    };
    const case_ cases[] = {
        {"200 rows of 39", 200, 39},
        {"one row", 1, 13},
        {"two rows", 2, 20},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> rows = log_mel_rows(c.rows, c.width, 21);
        file_cmvn step(c.width);
        std::vector<double> got;
        step.push(rows.data(), c.rows, got);
        EXPECT_TRUE(got.empty());  // nothing before the input has ended
        step.finish(got);
        std::vector<double> want;
        std::string why;
        if (!numpy_reference(rows, c.width, "cmvn", want, why)) GTEST_SKIP() << why;
        expect_near_rows(got, want, 1e-12);
    }
}

// Two passes (add, then apply) give the bits of the kept rows, however the rows came.
TEST(file_cmvn, two_passes_give_the_rows_it_keeps)
{
    const std::size_t width = 13, count = 120;
    const std::vector<double> rows = log_mel_rows(count, width, 4);
    file_cmvn kept(width);
    const std::vector<double> one_pass = in_runs(kept, rows, {7, 1, 30});

    file_cmvn two(width);
    for (std::size_t at = 0; at < count; at += 10) two.add(&rows[at * width], 10);
    std::vector<double> second(rows.size());
    two.apply(rows.data(), count, second.data());
    ASSERT_EQ(one_pass.size(), second.size());
    EXPECT_EQ(std::memcmp(one_pass.data(), second.data(), second.size() * sizeof(double)), 0);
    EXPECT_EQ(two.statistics().count(), count);
}

}  // namespace
