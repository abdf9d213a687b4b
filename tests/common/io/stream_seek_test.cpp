/*
 * Checks stream_seek::target, which turns an origin, an offset, a position and a length into a new
 * position, without opening a stream. Each row is run under both policies for unknown origins; for
 * the named origins the two answers are the same.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/io/stream_seek.h"

namespace {

constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();

struct case_ {
    const char* name;
    std::int32_t origin;
    std::int64_t offset;
    std::int64_t position;
    std::int64_t length;
    std::int64_t from_end;  // the file stream's answer
    std::int64_t stays;     // the memory stream's answer
};

TEST(stream_seek, lands_inside_the_stream_and_parts_only_on_unknown_origins)
{
    // From position 7 of 10, -8 gives -1 and lands on 0, and 5 gives 12 and lands on 10. Origin 7
    // with offset -2 at position 3 gives 10 - 2 = 8 when counted from the end, and 3 when the
    // position stays.
    const case_ cases[] = {
        {"begin", seek_begin, 4, 7, 10, 4, 4},
        {"begin_negative", seek_begin, -5, 7, 10, 0, 0},
        {"begin_past_the_end", seek_begin, 20, 7, 10, 10, 10},
        {"current_back", seek_current, -3, 7, 10, 4, 4},
        {"current_before_the_start", seek_current, -8, 7, 10, 0, 0},
        {"current_past_the_end", seek_current, 5, 7, 10, 10, 10},
        {"current_overflowing", seek_current, MAX, 7, 10, 10, 10},
        {"current_most_negative", seek_current, MIN, 7, 10, 0, 0},
        {"end_back", seek_end, -2, 3, 10, 8, 8},
        {"end_positive_counts_as_zero", seek_end, 10, 3, 10, 10, 10},
        {"end_before_the_start", seek_end, -11, 3, 10, 0, 0},
        {"origin_seven", 7, -2, 3, 10, 8, 3},
        {"origin_negative", -1, 0, 3, 10, 10, 3},
        {"empty_stream", seek_current, 5, 0, 0, 0, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const auto origin = static_cast<e_seek_origin>(c.origin);
        EXPECT_EQ(stream_seek::target(origin, c.offset, c.position, c.length, stream_seek::unknown_from_end),
                  c.from_end);
        EXPECT_EQ(stream_seek::target(origin, c.offset, c.position, c.length, stream_seek::unknown_stays), c.stays);
    }
}

}  // namespace
