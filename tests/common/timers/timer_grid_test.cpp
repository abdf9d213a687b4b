/*
 * Checks the timer's deadline arithmetic on plain numbers, with no clock, thread or event
 * involved. One function decides what a finished wait means, one moves a deadline along its grid,
 * and one turns a deadline into a wait length. Each takes the current time as an argument, so
 * late, early and exact arrivals can be stated to the millisecond.
 */
#include "common/timers/timer_grid.h"

#include <gtest/gtest.h>

namespace {

TEST(timer_grid, a_wait_is_a_stop_a_tick_an_early_return_or_a_failure)
{
    struct case_ {
        const char* name;
        bool signalled, failed;
        std::uint64_t now, deadline;
        timer_grid::e_wait_outcome expected;
    };
    // Stop and failure win even at 120, where the time alone would mean a tick. Without either,
    // 119 already counts as due for a deadline of 120, while 110 is early.
    const case_ cases[] = {
        {"stop event set", true, false, 105, 120, timer_grid::outcome_stopped},
        {"stop event set at the deadline", true, false, 120, 120, timer_grid::outcome_stopped},
        {"timed out at the deadline", false, false, 120, 120, timer_grid::outcome_due},
        {"timed out late", false, false, 127, 120, timer_grid::outcome_due},
        {"rounded one millisecond short", false, false, 119, 120, timer_grid::outcome_due},
        {"returned early after waiting", false, false, 110, 120, timer_grid::outcome_early},
        {"returned at once, no time passed", false, false, 100, 120, timer_grid::outcome_early},
        {"a clock tick early", false, false, 104, 120, timer_grid::outcome_early},
        {"reported as failed", false, true, 100, 120, timer_grid::outcome_failed},
        {"reported as failed at the deadline", false, true, 120, 120, timer_grid::outcome_failed},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(timer_grid::classify(c.signalled, c.failed, c.now, c.deadline), c.expected);
    }
}

TEST(timer_grid, the_next_deadline_is_the_first_grid_point_after_now)
{
    struct case_ {
        const char* name;
        std::uint64_t deadline, now;
        std::int32_t interval;
        std::uint64_t expected;
    };
    // The result lies after both now and the old deadline: at 19 the point 20 is already spent, so
    // 40 follows, and at exactly 60 the answer is 80. In the last row 2^32 leaves 16 over when
    // divided by 20, hence the 4; a lateness cut to 32 bits would read as 0 and give 40.
    const case_ cases[] = {
        {"on time", 20, 20, 20, 40},
        {"a little late", 20, 23, 20, 40},
        {"one millisecond short", 20, 19, 20, 40},
        {"50 ms callback skips two points", 20, 70, 20, 80},
        {"ends exactly on a grid point", 20, 60, 20, 80},
        {"ran past many points", 1000, 1000 + 10 * 20 + 5, 20, 1000 + 11 * 20},
        {"one millisecond period", 5, 9, 1, 10},
        {"late by more than 32 bits hold", 20, 20 + 0x100000000ull, 20, 20 + 0x100000000ull + 4},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t next = timer_grid::next_deadline(c.deadline, c.now, c.interval);
        EXPECT_EQ(next, c.expected);
        EXPECT_GT(next, c.now);
        EXPECT_EQ((next - c.deadline) % static_cast<std::uint64_t>(c.interval), 0u) << "off the grid";
    }
}

TEST(timer_grid, the_wait_runs_to_the_deadline_or_one_whole_period)
{
    struct case_ {
        const char* name;
        std::uint64_t deadline, now;
        std::int32_t interval;
        std::uint32_t expected;
    };
    // With nothing left the answer is a full period of 20, not 0, since a wait of zero would
    // return without pausing.
    const case_ cases[] = {
        {"ahead of the deadline", 80, 70, 20, 10},
        {"one millisecond left", 80, 79, 20, 1},
        {"nothing left", 80, 80, 20, 20},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(timer_grid::wait_ms(c.deadline, c.now, c.interval), c.expected);
    }
}

}  // namespace
