/*
 * Checks elapsed-time measurement at two levels: the arithmetic on fixed numbers, and the counter
 * object around a real sleep. The free functions take plain values, so rounding limits and huge
 * tick counts are tried exactly. Readings taken after a reset vary from run to run, so those are
 * held to bounds and compared between two counters.
 */
#include "common/timers/performance_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/threading/thread.h"
#include "common/timers/performance_counter_math.h"

namespace {

TEST(performance_counter, reads_zero_before_the_first_reset)
{
    performance_counter c;
    EXPECT_EQ(c.get_elapsed_ms_f(), 0.0);
    EXPECT_EQ(c.get_elapsed_ms_i(), 0u);
}

TEST(performance_counter, rounds_half_up)
{
    struct case_ {
        const char* name;
        double ms;
        std::uint64_t whole;
    };
    // C++ leaves casting a negative, not-a-number or too large double to an unsigned integer
    // undefined, so those inputs need results of their own: 0, 0 and the maximum.
    const case_ cases[] = {
        {"zero", 0.0, 0},
        {"2.49 down", 2.49, 2},
        {"2.5 up", 2.5, 3},
        {"2.51 up", 2.51, 3},
        {"0.49 down to 0", 0.49, 0},
        {"0.5 up to 1", 0.5, 1},
        {"just below half", 1.4999999, 1},
        {"large", 86400000.5, 86400001},
        {"negative is 0", -3.0, 0},
        {"not a number is 0", std::numeric_limits<double>::quiet_NaN(), 0},
        {"beyond 64 bits saturates", 1e30, UINT64_MAX},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(round_ms_half_up(c.ms), c.whole);
    }
}

TEST(performance_counter, converts_counter_ticks_to_milliseconds)
{
    struct case_ {
        const char* name;
        std::int64_t start;
        std::int64_t current;
        std::int64_t frequency;
        double ms;
    };
    // The large start needs the subtraction done in integers: near 9e18 doubles lie 1024 apart, so
    // converting each reading first would shift this difference by 512 ticks.
    const case_ cases[] = {
        {"nanoseconds 2.5 ms", 1000, 1000 + 2500000, 1000000000, 2.5},
        {"nanoseconds 2.49 ms", 0, 2490000, 1000000000, 2.49},
        {"10 MHz", 5, 5 + 10000, 10000000, 1.0},
        {"large start", 9000000000000000000LL, 9000000000000000000LL + 1000000000, 1000000000, 1000.0},
        {"same value", 77, 77, 1000000000, 0.0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(counter_ticks_to_ms(c.start, c.current, c.frequency), c.ms);
    }
    EXPECT_EQ(round_ms_half_up(counter_ticks_to_ms(0, 2500000, 1000000000)), 3u);
    EXPECT_EQ(round_ms_half_up(counter_ticks_to_ms(0, 2490000, 1000000000)), 2u);
}

TEST(performance_counter, measures_a_sleep_and_a_second_reset_starts_again)
{
    performance_counter restarted, reference;
    restarted.reset();
    reference.reset();
    thread::sleep(30);
    EXPECT_GE(restarted.get_elapsed_ms_f(), 29.0);
    restarted.reset();
    // Read before the total, so the difference covers at least the time between the two resets,
    // sleep included.
    const double after_reset = restarted.get_elapsed_ms_f();
    const double total = reference.get_elapsed_ms_f();
    EXPECT_GE(after_reset, 0.0);
    EXPECT_GE(total - after_reset, 29.0) << "the second reset drops the 30 ms already counted";
    // The whole reading is taken between two fractional ones, which bound it once rounded, however
    // slowly the test runs.
    const double before = reference.get_elapsed_ms_f();
    const std::uint64_t whole = reference.get_elapsed_ms_i();
    const double later = reference.get_elapsed_ms_f();
    EXPECT_GE(whole, 30u);
    EXPECT_LE(round_ms_half_up(before), whole);
    EXPECT_LE(whole, round_ms_half_up(later));
}

}  // namespace
