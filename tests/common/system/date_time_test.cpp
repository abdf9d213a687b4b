/*
 * Checks that a date_time is plain storage for seven unsigned numbers: zeros by default, copies
 * that carry all of them, and setters that neither check ranges nor disturb their neighbours. The
 * tests reduce an object to an array with fields_of, so one comparison covers the whole object,
 * and most expectations start from the value that sample builds.
 */
#include "common/system/date_time.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using fields = std::array<std::uint32_t, 7>;

// The order matters: the index column of the setter cases counts in it, from year at 0 to
// millisecond at 6.
fields fields_of(const date_time& d)
{
    return {d.get_year(), d.get_month(), d.get_day(), d.get_hour(), d.get_minute(), d.get_second(),
            d.get_millisecond()};
}

// The seven values all differ, so a copy that swapped two fields would show.
date_time sample()
{
    date_time d;
    d.set_year(2026);
    d.set_month(12);
    d.set_day(22);
    d.set_hour(15);
    d.set_minute(7);
    d.set_second(59);
    d.set_millisecond(999);
    return d;
}

TEST(date_time, starts_at_zero)
{
    const date_time d;
    EXPECT_EQ(fields_of(d), (fields{0, 0, 0, 0, 0, 0, 0}));
}

TEST(date_time, copies_carry_all_seven_fields)
{
    const date_time original = sample();
    const fields expected{2026, 12, 22, 15, 7, 59, 999};
    const date_time constructed(original);
    date_time assigned;
    assigned = original;
    date_time copied;
    copied.copy_from(&original);
    EXPECT_EQ(fields_of(constructed), expected);
    EXPECT_EQ(fields_of(assigned), expected);
    EXPECT_EQ(fields_of(copied), expected);
}

TEST(date_time, copy_from_null_leaves_every_field)
{
    date_time d = sample();
    d.copy_from(nullptr);
    EXPECT_EQ(fields_of(d), fields_of(sample()));
}

TEST(date_time, setters_store_any_value_and_touch_no_other_field)
{
    struct case_ {
        const char* name;
        void (date_time::*set)(std::uint32_t);
        std::size_t index;
        std::uint32_t value;
    };
    const case_ cases[] = {
        {"month 13", &date_time::set_month, 1, 13},
        {"year 0", &date_time::set_year, 0, 0},
        {"day 32", &date_time::set_day, 2, 32},
        {"hour 24", &date_time::set_hour, 3, 24},
        {"minute 60", &date_time::set_minute, 4, 60},
        {"second 61", &date_time::set_second, 5, 61},
        {"millisecond 1000", &date_time::set_millisecond, 6, 1000},
        {"largest value", &date_time::set_millisecond, 6, 0xFFFFFFFFu},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        date_time d = sample();
        (d.*c.set)(c.value);
        // Takes the untouched sample and changes one slot: for month 13 that gives 2026, 13, 22,
        // 15, 7, 59, 999.
        fields expected = fields_of(sample());
        expected[c.index] = c.value;
        EXPECT_EQ(fields_of(d), expected);
    }
}

}  // namespace
