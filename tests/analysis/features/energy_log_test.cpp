/*
 * Measures the table's logarithm against quadmath's 113-bit logq, over random values of every
 * exponent, values close to 1 and chosen edge cases. The helpers at the top make the inputs and
 * express an error in units of the last place. Further tests cover zeros, every short count,
 * values outside the positive numbers, and agreement of the SSE2 and AVX2 builds bit for bit. The
 * array functions work in place, so the tests keep a copy of the inputs to compare with.
 */
#include "analysis/features/energy_log.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

double from_bits(std::uint64_t bits)
{
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Positive doubles of every exponent, subnormals among them, with random mantissas.
std::vector<double> every_binade(std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 gen(seed);
    std::vector<double> values(count);
    for (double& x : values) {
        // Random bits spread evenly over the exponents, not over the values. The mask clears the
        // sign, and the loop draws again for zero, for infinity and for NaN, which fails x > 0.0.
        x = 0.0;
        while (!(x > 0.0) || std::isinf(x)) x = from_bits(gen() & 0x7FFFFFFFFFFFFFFFull);
    }
    return values;
}

// Around 1, where log(x) is smallest and hardest: 1 +- a random fraction of 2^-k, k = 1 to 52.
std::vector<double> near_one(std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int k = 1 + static_cast<int>(i % 52);
        const double step = std::ldexp(fraction(gen), -k);
        // Odd i lands above 1 and even i below, where doubles lie twice as close, hence the half.
        // For i = 0, k is 1 and the value is above 0.75; for i = 1, k is 2 and it is below 1.25.
        values[i] = i % 2 ? 1.0 + step : 1.0 - step / 2;
    }
    return values;
}

// The exact logarithm, rounded once from 113 bits.
double exact_log(double x) { return static_cast<double>(logq(static_cast<__float128>(x))); }

// |y - log(x)| in units of the last place of log(x) rounded.
double error_in_ulps(double y, double x)
{
    const __float128 exact = logq(static_cast<__float128>(x));
    const double rounded = static_cast<double>(exact);
    // The gap to the next double away from zero. For x = 1 the logarithm is 0 and the gap is the
    // smallest subnormal, so the division below never has a zero divisor.
    const double unit = std::nextafter(std::fabs(rounded), INFINITY) - std::fabs(rounded);
    return static_cast<double>(fabsq((static_cast<__float128>(y) - exact) / static_cast<__float128>(unit)));
}

// Takes its argument by value, so the caller's inputs survive the in-place call.
std::vector<double> table_logs_of(std::vector<double> values)
{
    table_log_energies(values.data(), static_cast<std::uint32_t>(values.size()));
    return values;
}

TEST(energy_log, within_one_unit_in_the_last_place_and_nearly_always_rounded_correctly)
{
    struct case_ {
        const char* name;
        std::vector<double> values;
        double most_wrong;  // of the values, the share whose result is not log(x) rounded
    };
    // Of 200000 values the shares allow 2 wrongly rounded results over every binade and 200 near
    // 1; the edge cases allow none.
    const case_ cases[] = {
        {"every binade", every_binade(200000, 1), 1e-5},
        {"near 1", near_one(200000, 2), 1e-3},
        {"edges", {1.0, 2.0, 0.5, std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), DBL_MIN, DBL_MAX,
                   std::numeric_limits<double>::denorm_min(), std::nextafter(DBL_MIN, 0.0), std::exp(1.0),
                   0x1.6p-1, 0x1.6p0, std::nextafter(0x1.6p0, 0.0)}, 0.0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> logs = table_logs_of(c.values);
        double worst = 0.0;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            const double x = c.values[i];
            // The single-value and the array form must agree exactly, whatever the position in the
            // array.
            EXPECT_EQ(table_log(x), logs[i]) << std::hexfloat << x;
            worst = std::fmax(worst, error_in_ulps(logs[i], x));
            if (logs[i] != exact_log(x)) ++wrong;
        }
        EXPECT_LT(worst, 1.0) << "not within one unit in the last place";
        // Correct rounding errs by at most 0.5, so this leaves a hundredth of a unit for the
        // method's own error.
        EXPECT_LT(worst, 0.51) << "the error terms were meant to keep it near half a unit";
        EXPECT_LE(static_cast<double>(wrong), c.most_wrong * static_cast<double>(c.values.size())) << wrong;
    }
    EXPECT_EQ(table_log(1.0), 0.0);
    // -0.0 equals 0.0, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(table_log(1.0)));
}

TEST(energy_log, zeros_stay_zero_and_any_count_is_taken)
{
    // Counts 0 to 11 leave every possible remainder for loops that take two or four doubles at a
    // time. The zeros stand alone, in a pair and at both ends, and 7e-310 is subnormal.
    const std::vector<double> mixed = {0.0, 3.5, 1e-300, 0.0, 0.0, 2.0, 1e12, 0.0, 7e-310, 5.0, 0.0};
    for (std::uint32_t count = 0; count <= mixed.size(); ++count) {
        SCOPED_TRACE(count);
        std::vector<double> values(mixed.begin(), mixed.begin() + count);
        values.push_back(-42.0);  // beyond count: untouched
        log_energies(values.data(), count);
        std::vector<double> table(mixed.begin(), mixed.begin() + count);
        table_log_energies(table.data(), count);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (mixed[i] == 0.0) {
                EXPECT_EQ(values[i], 0.0);
                EXPECT_FALSE(std::signbit(values[i]));
                EXPECT_EQ(table[i], 0.0);
                EXPECT_FALSE(std::signbit(table[i]));
            } else {
                // log_energies may use another logarithm than the table, so it is held to an error
                // bound, while the table's array form must equal table_log exactly.
                EXPECT_LT(error_in_ulps(values[i], mixed[i]), 1.0) << i;
                EXPECT_EQ(table[i], table_log(mixed[i])) << i;
            }
        }
        EXPECT_EQ(values[count], -42.0);
    }
}

TEST(energy_log, outside_the_positive_numbers_it_is_the_c_library_log)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(table_log(-1.0)));
    EXPECT_TRUE(std::isnan(table_log(std::nan(""))));
    EXPECT_EQ(table_log(inf), inf);
    EXPECT_EQ(table_log(0.0), -inf);
    std::vector<double> values = {-1.0, inf, 0.0, 4.0, -0.0};
    table_log_energies(values.data(), static_cast<std::uint32_t>(values.size()));
    EXPECT_TRUE(std::isnan(values[0]));
    EXPECT_EQ(values[1], inf);
    // The array form keeps a zero as 0, though table_log of the same zero is minus infinity.
    EXPECT_EQ(values[2], 0.0);
    EXPECT_EQ(values[3], table_log(4.0));
    EXPECT_EQ(values[4], 0.0);
}

TEST(energy_log, the_avx2_build_gives_the_bits_of_the_sse2_build)
{
    std::vector<double> values = every_binade(100000, 3);
    const std::vector<double> near = near_one(100000, 4);
    values.insert(values.end(), near.begin(), near.end());
    // 97 leaves 1 when divided by 4, so the zeros move through all places of a group of four:
    // indices 0, 97, 194 and 291 fall on places 0, 1, 2 and 3.
    for (std::size_t i = 0; i < values.size(); i += 97) values[i] = 0.0;
    std::vector<double> wide = values;
    // A false return means the processor lacks AVX2, and there is then nothing to compare.
    if (!table_log_energies_avx2(wide.data(), static_cast<std::uint32_t>(wide.size())))
        GTEST_SKIP() << "this processor has no AVX2";
    table_log_energies_sse2(values.data(), static_cast<std::uint32_t>(values.size()));
    EXPECT_EQ(std::memcmp(wide.data(), values.data(), values.size() * sizeof(double)), 0);
}

}  // namespace
