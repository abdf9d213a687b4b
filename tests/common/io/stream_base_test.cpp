/*
 * Runs one set of seek and closed-stream tests against a file stream and a memory stream, both
 * reached through stream_base. What differs between the two sits in one struct for each: it opens
 * a stream of 100 known bytes, adds its own seek rows and builds its closed streams. The fixture
 * holds one such struct per test. The seek rows share a single stream, so each row first puts it
 * back at START; closed streams come paired with a check to run after the calls.
 */
#include "common/io/stream_base.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/io/file_stream.h"
#include "common/io/memory_stream.h"
#include "tests/common/io/memory_stream_probe.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

// The contract both streams keep: seeking never leaves [0, length], and a closed stream
// answers every operation with 0. Each stream adds the rows only it has.

namespace {

constexpr std::int64_t L = 100;
constexpr std::int64_t START = 40;  // where every seek row begins
constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MIN64 = std::numeric_limits<std::int64_t>::min();

struct seek_row {
    const char* name;
    // A plain integer, so that a row can carry an origin the enumeration does not name, such as 7;
    // the test casts it at the call.
    std::int32_t origin;
    std::int64_t offset;
    std::int64_t expected;
};

// A closed stream, and a check that closing touched nothing outside it.
struct closed_case {
    const char* name;
    std::unique_ptr<stream_base> stream;
    // Runs after the calls on the stream and may look at it through a raw pointer, so the case
    // must still own the stream by then.
    std::function<void()> check_untouched;
};

}  // namespace

struct file_stream_kind {
    temp_dir dir;

    std::unique_ptr<stream_base> open_ramp()
    {
        const std::string path = dir.file("ramp.bin");
        write_file_bytes(path, byte_ramp(L));
        auto s = std::make_unique<file_stream>();
        return s->open(path) ? std::move(s) : nullptr;
    }

    // Any origin it does not know counts from the end.
    static std::vector<seek_row> own_rows()
    {
        // Counted from the end, -10 gives 100 - 10 = 90, 5 gives 105 and is cut to 100, and -101
        // gives -1 and is raised to 0.
        return {{"origin 7 acts as end", 7, -10, 90},
                {"origin 7 positive", 7, 5, L},
                {"origin 7 before the start", 7, -(L + 1), 0}};
    }

    std::vector<closed_case> closed()
    {
        const std::string path = dir.file("closed.bin");
        write_file_bytes(path, byte_ramp(50));
        // The path is captured by value because the check runs after this function has returned.
        const auto untouched = [path] { EXPECT_EQ(read_file_bytes(path), byte_ramp(50)); };
        std::vector<closed_case> cases;
        cases.push_back({"never opened", std::make_unique<file_stream>(), untouched});
        auto written = std::make_unique<file_stream>();
        EXPECT_TRUE(written->create_or_append(path));
        written->close();
        cases.push_back({"closed after writing", std::move(written), untouched});
        return cases;
    }
};

struct memory_stream_kind {
    std::unique_ptr<stream_base> open_ramp()
    {
        auto s = std::make_unique<memory_stream>(memory_stream::DEFAULT_MEMORY_BLOCK_SIZE);
        const std::vector<unsigned char> data = byte_ramp(L);
        return s->write(data.data(), L) == L ? std::move(s) : nullptr;
    }

    // Any origin it does not know leaves the position where it is.
    static std::vector<seek_row> own_rows()
    {
        return {{"origin 7 stays", 7, -10, START}, {"origin -1 stays", -1, 10, START}};
    }

    std::vector<closed_case> closed()
    {
        std::vector<closed_case> cases;
        auto written = std::make_unique<memory_stream>(memory_stream::DEFAULT_MEMORY_BLOCK_SIZE);
        EXPECT_EQ(written->write("abcdef", 6), 6u);
        written->close();
        // Taken before the move: the stream keeps its address when its ownership passes to the
        // case, so the check can still reach it.
        const memory_stream* first = written.get();
        cases.push_back({"closed", std::move(written), [first] { EXPECT_EQ(memory_stream_probe::block_count(*first), 0u); }});
        // A block size of 0 is refused by making the stream closed from the start.
        auto refused = std::make_unique<memory_stream>(0);
        const memory_stream* second = refused.get();
        cases.push_back(
            {"block size 0", std::move(refused), [second] { EXPECT_EQ(memory_stream_probe::block_count(*second), 0u); }});
        return cases;
    }
};

namespace {

template <class Kind>
class stream_base_contract : public testing::Test {
protected:
    Kind kind;
};

using stream_kinds = testing::Types<file_stream_kind, memory_stream_kind>;
TYPED_TEST_SUITE(stream_base_contract, stream_kinds);

TYPED_TEST(stream_base_contract, seeking_clamps_into_the_stream)
{
    // From position 40, -15 lands on 25 and -41 on -1, which becomes 0; from the end, -30 lands on
    // 70. The extreme offsets go past either bound: 40 + MAX64 does not fit in 64 bits and must
    // still land on 100.
    std::vector<seek_row> rows = {
        {"begin negative", seek_begin, -5, 0},
        {"begin inside", seek_begin, 30, 30},
        {"begin past the end", seek_begin, L + 10, L},
        {"begin at the end", seek_begin, L, L},
        {"begin most negative", seek_begin, MIN64, 0},
        {"current zero", seek_current, 0, START},
        {"current forward", seek_current, 25, 65},
        {"current back", seek_current, -15, 25},
        {"current before the start", seek_current, -41, 0},
        {"current past the end", seek_current, L, L},
        {"current overflowing", seek_current, MAX64, L},
        {"current most negative", seek_current, MIN64, 0},
        {"end positive", seek_end, 10, L},
        {"end small positive", seek_end, 5, L},
        {"end zero", seek_end, 0, L},
        {"end back", seek_end, -30, 70},
        {"end one before the start", seek_end, -(L + 1), 0},
        {"end before the start", seek_end, -(L + 10), 0},
        {"end most negative", seek_end, MIN64, 0},
    };
    for (const seek_row& own : TypeParam::own_rows()) rows.push_back(own);

    const std::unique_ptr<stream_base> s = this->kind.open_ramp();
    ASSERT_NE(s, nullptr);
    for (const seek_row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row's seek and read moved the stream, and the rows relative to the current
        // position hold only from START.
        ASSERT_EQ(s->seek_position(seek_begin, START), START);
        EXPECT_EQ(s->seek_position(static_cast<e_seek_origin>(row.origin), row.offset), row.expected);
        EXPECT_EQ(s->get_position(), row.expected);
        // The next byte read shows where the stream really stands.
        unsigned char b = 0;
        ASSERT_EQ(s->read(&b, 1), row.expected < L ? 1u : 0u);
        // At 100 there is no byte left to read. Below that the ramp's byte equals its position, 70
        // at position 70, as the modulo changes nothing under 251.
        if (row.expected < L) {
            EXPECT_EQ(b, static_cast<unsigned char>(row.expected % 251));
        }
    }
}

TYPED_TEST(stream_base_contract, every_operation_on_a_closed_stream_returns_zero)
{
    // The loop keeps the returned vector alive to its end, and with it the streams the checks
    // point at.
    for (closed_case& c : this->kind.closed()) {
        SCOPED_TRACE(c.name);
        stream_base& s = *c.stream;
        s.close();  // a second close does nothing
        unsigned char buffer[4] = {};
        EXPECT_EQ(s.get_length(), 0);
        EXPECT_EQ(s.get_position(), 0);
        EXPECT_EQ(s.seek_position(seek_begin, 10), 0);
        EXPECT_EQ(s.seek_position(seek_begin, 2), 0);
        EXPECT_EQ(s.seek_position(seek_end, -10), 0);
        EXPECT_EQ(s.set_length(5), 0);
        EXPECT_EQ(s.set_length(100), 0);
        EXPECT_EQ(s.read(buffer, sizeof buffer), 0u);
        EXPECT_EQ(s.write("abcd", 4), 0u);
        c.check_untouched();
    }
}

}  // namespace
