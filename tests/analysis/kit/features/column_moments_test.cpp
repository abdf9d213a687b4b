#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/kit/features/column_moments.h"

namespace {

// A small spread on a large value keeps its variance, where a sum of squares would lose it
// (1e9 squared leaves a double 1e-7 of resolution).
TEST(column_moments, keep_a_small_spread_on_a_large_value)
{
    column_moments moments(2);
    const double values[] = {1e9 + 1, 1e9 + 2, 1e9 + 3, 1e9 + 4};
    for (double v : values) {
        const double row[] = {v, 7.0};
        moments.add(row);
    }
    EXPECT_EQ(moments.count(), 4u);
    EXPECT_NEAR(moments.mean(0), 1e9 + 2.5, 1e-6);
    EXPECT_NEAR(moments.variance(0), 1.25, 1e-9);
    EXPECT_EQ(moments.variance(1), 0.0);
    const double row[] = {1e9 + 4, 7.0};
    double out[2];
    moments.normalise(row, out);
    EXPECT_NEAR(out[0], 1.5 / std::sqrt(1.25), 1e-9);
    EXPECT_EQ(out[1], 0.0);  // a column that never changes: divided by 1
}

TEST(column_moments, are_zero_before_any_row)
{
    column_moments moments(3);
    EXPECT_EQ(moments.count(), 0u);
    EXPECT_EQ(moments.variance(2), 0.0);
    EXPECT_EQ(moments.mean(2), 0.0);
}

}  // namespace
