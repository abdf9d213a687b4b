/*
 * Checks memory_stream, which keeps its bytes in blocks of a fixed size, against the contents
 * expected after writes, seeks and length changes. Small block sizes make operations cross block
 * borders with little data, and memory_stream_probe counts the blocks, so the tests see storage
 * being added and released as well as the bytes. Reading everything back from the start is the
 * common last step.
 */
#include "common/io/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/io/memory_stream_probe.h"
#include "tests/support/file_bytes.h"

namespace {

constexpr std::uint32_t BLOCK = memory_stream::DEFAULT_MEMORY_BLOCK_SIZE;

std::vector<unsigned char> read_all_from_start(memory_stream& s)
{
    // The 16 spare bytes let a stream that returns more than its length be noticed instead of cut
    // off. The read leaves the position at the end, so a test checks the position before calling
    // this.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(s.get_length()) + 16);
    s.seek_position(seek_begin, 0);
    bytes.resize(s.read(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    return bytes;
}

TEST(memory_stream, default_block_size_is_8192)
{
    EXPECT_EQ(memory_stream::DEFAULT_MEMORY_BLOCK_SIZE, 8192u);
}

TEST(memory_stream, writes_fill_blocks_and_read_back_across_them)
{
    struct case_ {
        const char* name;
        std::uint32_t block_size;
        std::size_t bytes;
        std::size_t blocks;
    };
    // The block count is the length divided by the block size, rounded up: 100 bytes in blocks of
    // 7 need 15, the last holding 2 bytes. A full block does not bring the next one with it, so
    // 8192 bytes take one block and 8193 take two.
    const case_ cases[] = {
        {"one full block", BLOCK, 8192, 1},
        {"one byte more", BLOCK, 8193, 2},
        {"many small blocks", 7, 100, 15},
        {"one-byte blocks", 1, 5, 5},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        memory_stream s(c.block_size);
        const std::vector<unsigned char> data = byte_ramp(c.bytes);
        EXPECT_EQ(s.write(data.data(), static_cast<std::uint32_t>(data.size())), data.size());
        EXPECT_EQ(s.get_position(), static_cast<std::int64_t>(c.bytes));
        EXPECT_EQ(s.get_length(), static_cast<std::int64_t>(c.bytes));
        EXPECT_EQ(memory_stream_probe::block_count(s), c.blocks);
        EXPECT_EQ(read_all_from_start(s), data);
    }
}

TEST(memory_stream, a_write_inside_overwrites_and_one_past_the_end_extends)
{
    memory_stream s(4);
    ASSERT_EQ(s.write("abcdefghij", 10), 10u);
    ASSERT_EQ(s.seek_position(seek_begin, 3), 3);
    // With blocks of 4 this write covers offsets 3 to 5, the end of the first block and the start
    // of the second.
    EXPECT_EQ(s.write("XYZ", 3), 3u);
    EXPECT_EQ(s.get_length(), 10);
    ASSERT_EQ(s.seek_position(seek_begin, 8), 8);
    EXPECT_EQ(s.write("1234", 4), 4u);
    EXPECT_EQ(s.get_length(), 12);
    // Offsets 8 to 11 fit the third block, which held two bytes so far, so growing from 10 to 12
    // needs no new one.
    EXPECT_EQ(memory_stream_probe::block_count(s), 3u);
    const std::vector<unsigned char> all = read_all_from_start(s);
    EXPECT_EQ(std::string(all.begin(), all.end()), "abcXYZgh1234");
}

TEST(memory_stream, reads_stop_at_the_end)
{
    memory_stream s(16);
    const std::vector<unsigned char> data = byte_ramp(100);
    ASSERT_EQ(s.write(data.data(), 100), 100u);
    unsigned char buffer[100] = {};
    EXPECT_EQ(s.read(buffer, 10), 0u) << "at the end";
    ASSERT_EQ(s.seek_position(seek_begin, 60), 60);
    // From position 60 only 40 of the 100 bytes remain, and the read returns those instead of
    // failing.
    EXPECT_EQ(s.read(buffer, 100), 40u);
    EXPECT_EQ(buffer[0], data[60]);
    EXPECT_EQ(buffer[39], data[99]);
    EXPECT_EQ(s.get_position(), 100);
    EXPECT_EQ(s.read(nullptr, 4), 0u);
    EXPECT_EQ(s.seek_position(seek_begin, 0), 0);
    EXPECT_EQ(s.read(buffer, 0), 0u);
    EXPECT_EQ(s.write(nullptr, 4), 0u);
    EXPECT_EQ(s.get_position(), 0);
}

TEST(memory_stream, set_length_keeps_whole_blocks_and_zero_fills_growth)
{
    struct case_ {
        const char* name;
        std::vector<std::int64_t> lengths;  // applied in turn, from an empty stream
        std::size_t blocks;
        std::int64_t length;
    };
    // Blocks no longer needed are released: 20000 bytes need three, 8192 need one, and length 0
    // keeps none. The position stays at 0 throughout, and every byte gained by growing reads as
    // zero.
    const case_ cases[] = {
        {"0 to 20000", {20000}, 3, 20000},
        {"20000 then 8192", {20000, 8192}, 1, 8192},
        {"20000 then 8191", {20000, 8191}, 1, 8191},
        {"16384 then 0", {16384, 0}, 0, 0},
        {"16384 then 0 then 10", {16384, 0, 10}, 1, 10},
        {"negative counts as 0", {300, -1}, 0, 0},
        {"same length", {8193, 8193}, 2, 8193},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        memory_stream s(BLOCK);
        for (std::int64_t l : c.lengths) EXPECT_EQ(s.set_length(l), l < 0 ? 0 : l);
        EXPECT_EQ(s.get_length(), c.length);
        EXPECT_EQ(s.get_position(), 0);
        EXPECT_EQ(memory_stream_probe::block_count(s), c.blocks);
        EXPECT_EQ(read_all_from_start(s), std::vector<unsigned char>(static_cast<std::size_t>(c.length), 0));
    }
}

TEST(memory_stream, growth_after_a_shrink_shows_zeros_not_the_old_bytes)
{
    memory_stream s(BLOCK);
    const std::vector<unsigned char> data(10000, 0xAB);
    ASSERT_EQ(s.write(data.data(), 10000), 10000u);
    // The first 8192 bytes fill one block, so 8200 still keeps the second one, where old 0xAB
    // bytes lie beyond the new end. Growing to 9000 exposes 800 of those places, and they must
    // read as zero.
    EXPECT_EQ(s.set_length(8200), 8200);
    EXPECT_EQ(s.set_length(9000), 9000);
    const std::vector<unsigned char> all = read_all_from_start(s);
    ASSERT_EQ(all.size(), 9000u);
    EXPECT_EQ(std::vector<unsigned char>(all.begin(), all.begin() + 8200), std::vector<unsigned char>(8200, 0xAB));
    EXPECT_EQ(std::vector<unsigned char>(all.begin() + 8200, all.end()), std::vector<unsigned char>(800, 0));
}

TEST(memory_stream, set_length_moves_the_position_only_when_it_would_lie_beyond_the_end)
{
    struct case_ {
        const char* name;
        std::int64_t request;
        std::int64_t position;
    };
    // The position starts at 50. Length 30 pulls it back to 30, while 80 and 20000 leave it alone;
    // a file_stream, by contrast, moves to the new end each time.
    const case_ cases[] = {
        {"below the position", 30, 30},
        {"above the position", 80, 50},
        {"growing", 20000, 50},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        memory_stream s(16);
        const std::vector<unsigned char> data = byte_ramp(100);
        ASSERT_EQ(s.write(data.data(), 100), 100u);
        ASSERT_EQ(s.seek_position(seek_begin, 50), 50);
        EXPECT_EQ(s.set_length(c.request), c.request);
        EXPECT_EQ(s.get_position(), c.position);
    }
}

TEST(memory_stream, works_through_the_base_interface)
{
    memory_stream concrete(3);
    stream_base& s = concrete;
    EXPECT_EQ(s.write("hello", 5), 5u);
    // Two before the end of five bytes is offset 3, where the second block of three begins.
    EXPECT_EQ(s.seek_position(seek_end, -2), 3);
    char two[3] = {};
    EXPECT_EQ(s.read(two, 2), 2u);
    EXPECT_STREQ(two, "lo");
}

}  // namespace
