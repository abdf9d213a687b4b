#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "analysis/kit/features/cepstra.h"
#include "tests/analysis/kit/features/reference_rows.h"

namespace {

// The coefficients are scipy.fft.dct(rows, type=2, norm="ortho") (numpy's cosine sum of the
// definition where scipy is missing), cut to N and liftered, to 1e-12.
TEST(cepstra, equal_the_orthonormal_dct_of_the_rows)
{
    struct case_ {
        const char* name;
        std::size_t mels, count;
        double lifter;
    };
    const case_ cases[] = {
        {"20 filters, 13 coefficients", 20, 13, 0},
        {"20 filters, all 20", 20, 20, 0},
        {"40 filters, 13 liftered by 22", 40, 13, 22},
        {"40 filters, coefficient 0 alone", 40, 1, 0},
        {"23 filters, all liftered by 22", 23, 23, 22},
        {"one filter", 1, 1, 0},
        {"a lifter of 1.5", 20, 20, 1.5},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> rows = log_mel_rows(30, c.mels, 11);
        cepstra step(c.mels, c.count, c.lifter);
        ASSERT_EQ(step.out_width(), c.count);
        std::vector<double> got;
        step.push(rows.data(), 30, got);
        std::vector<double> want;
        std::string why;
        if (!numpy_reference(rows, c.mels, "dct " + std::to_string(c.count) + " " + std::to_string(c.lifter), want, why))
            GTEST_SKIP() << why;
        expect_near_rows(got, want, 1e-12);
    }
}

// An orthonormal transform keeps a row's length, and coefficient 0 is sqrt(M) times the
// mean: true on every platform, with no reference program.
TEST(cepstra, keep_the_length_of_each_row)
{
    for (std::size_t mels : {1u, 2u, 20u, 40u, 64u}) {
        SCOPED_TRACE(mels);
        const std::vector<double> row = log_mel_rows(1, mels, 3);
        cepstra step(mels, mels);
        std::vector<double> out(mels);
        step.apply(row.data(), out.data());
        const double in_length = std::inner_product(row.begin(), row.end(), row.begin(), 0.0);
        const double out_length = std::inner_product(out.begin(), out.end(), out.begin(), 0.0);
        EXPECT_NEAR(out_length, in_length, 1e-12 * in_length);
        const double mean = std::accumulate(row.begin(), row.end(), 0.0) / static_cast<double>(mels);
        EXPECT_NEAR(out[0], std::sqrt(static_cast<double>(mels)) * mean, 1e-12 * out[0]);
    }
}

TEST(cepstra, say_which_counts_do_not_go_together)
{
    EXPECT_EQ(cepstra::problem(20, 13), "");
    EXPECT_EQ(cepstra::problem(20, 20), "");
    EXPECT_EQ(cepstra::problem(20, 0), "at least one cepstral coefficient is needed");
    EXPECT_EQ(cepstra::problem(20, 21), "there are at most as many cepstral coefficients as mel filters (20)");
    // Unchecked counts are held within 1..M rather than read past a row.
    cepstra clamped(20, 99);
    EXPECT_EQ(clamped.out_width(), 20u);
}

}  // namespace
