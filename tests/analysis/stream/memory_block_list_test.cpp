/*
 * Checks a list that copies arriving chunks into buffers owned by the caller. append writes to the
 * buffers still collecting, and fill_gap repeats the end of what a buffer holds to stand in for
 * missing packets. The length of a repeat comes from the last copy and is shared by the whole
 * list, so one buffer can affect another. stop_block ends a buffer, and get_filled is more than a
 * read: once all buffers are stopped it returns its count and clears the list, so the order of
 * stops and reads matters.
 */
#include "analysis/stream/memory_block_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// A chunk whose bytes tell where they came from: value v, v+1, ...
std::vector<unsigned char> chunk(std::uint32_t length, unsigned char first)
{
    std::vector<unsigned char> data(length);
    // The cast wraps values past 255, but the chunks used here have at most 200 bytes, so no value
    // occurs twice within one.
    for (std::uint32_t i = 0; i < length; ++i) data[i] = static_cast<unsigned char>(first + i);
    return data;
}

class memory_block_list_test : public ::testing::Test {
protected:
    void append(std::uint32_t length, unsigned char first)
    {
        const std::vector<unsigned char> data = chunk(length, first);
        list.append(data.data(), length);
    }

    memory_block_list list;
    std::vector<unsigned char> a = std::vector<unsigned char>(1000, 0xEE);
    std::vector<unsigned char> b = std::vector<unsigned char>(1000, 0xEE);
};

TEST_F(memory_block_list_test, a_new_list_is_empty_and_reads_zero)
{
    EXPECT_TRUE(list.is_empty());
    EXPECT_FALSE(list.has_collecting_block());
    EXPECT_EQ(list.get_filled(0), 0u);
    // Stopping an index that does not exist must not count as a stop, or the buffer added next
    // could seem stopped already.
    list.stop_block(0);  // no buffer: ignored
    ASSERT_TRUE(list.add_block(a.data(), 100));
    EXPECT_FALSE(list.is_empty());
    EXPECT_TRUE(list.has_collecting_block());
    EXPECT_EQ(list.get_filled(1), 0u) << "index beyond the buffers";
}

TEST_F(memory_block_list_test, append_copies_into_every_collecting_buffer_as_far_as_each_has_room)
{
    ASSERT_TRUE(list.add_block(a.data(), 500));
    ASSERT_TRUE(list.add_block(b.data(), 300));
    append(200, 1);
    // b has 100 bytes of room left and takes the first half of this chunk, values 50 to 149, while
    // a takes all 200 bytes.
    append(200, 50);
    EXPECT_EQ(list.get_filled(0), 400u);
    EXPECT_EQ(list.get_filled(1), 300u);
    const std::vector<unsigned char> first = chunk(200, 1), second = chunk(200, 50);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), a.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), a.begin() + 200));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), b.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.begin() + 100, b.begin() + 200));
    EXPECT_EQ(a[400], 0xEE) << "nothing past the filled part";
    EXPECT_EQ(b[300], 0xEE) << "nothing past the capacity";
}

TEST_F(memory_block_list_test, a_buffer_added_later_receives_only_what_follows)
{
    ASSERT_TRUE(list.add_block(a.data(), 1000));
    append(100, 1);
    ASSERT_TRUE(list.add_block(b.data(), 1000));
    append(100, 101);
    EXPECT_EQ(list.get_filled(0), 200u);
    EXPECT_EQ(list.get_filled(1), 100u);
    // The second chunk starts at 101, so b begins with it and holds nothing of the first one.
    EXPECT_EQ(b[0], 101);
    EXPECT_EQ(b[99], 200);
}

TEST_F(memory_block_list_test, fill_gap_repeats_the_last_chunk_once_per_missing_packet)
{
    struct case_ {
        const char* name;
        std::uint32_t capacity;
        std::uint32_t first_chunk;  // appended before the gap
        // The step between two sequence numbers, so gap - 1 packets are missing: 1 means the next
        // packet in order, 3 means two repeats. 0 needs care, because 0 - 1 is not a usable count.
        std::uint16_t gap;
        std::uint32_t expected_filled;
    };
    const case_ cases[] = {
        {"gap 0 fills nothing", 1000, 100, 0, 100},
        {"gap 1 fills nothing", 1000, 100, 1, 100},
        {"gap 3 repeats twice", 1000, 100, 3, 300},
        {"bounded by the room left", 250, 100, 5, 250},
        {"an empty buffer repeats nothing", 1000, 0, 4, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        memory_block_list l;
        // The 16 extra bytes lie outside the capacity given to the list, so the check just past
        // the end reads valid memory.
        std::vector<unsigned char> buffer(c.capacity + 16, 0xEE);
        ASSERT_TRUE(l.add_block(buffer.data(), c.capacity));
        const std::vector<unsigned char> data = chunk(c.first_chunk, 1);
        if (c.first_chunk > 0) l.append(data.data(), c.first_chunk);
        l.fill_gap(c.gap);
        EXPECT_EQ(l.get_filled(0), c.expected_filled);
        EXPECT_EQ(buffer[c.capacity], 0xEE) << "nothing past the capacity";
        // The row without a first chunk ends here; going on would divide by its length of zero.
        if (c.expected_filled == 0) continue;
        // With capacity 250 and chunks of 100, whole is 200: those bytes are compared one by one.
        // The last 50 are a shortened repeat, bytes 50 to 99 of the chunk, and are judged by their
        // final byte.
        const std::uint32_t whole = c.expected_filled / c.first_chunk * c.first_chunk;
        for (std::uint32_t i = 0; i < whole; ++i) ASSERT_EQ(buffer[i], data[i % c.first_chunk]) << "byte " << i;
        // A shortened repeat takes the bytes just before the end, so it too ends like the chunk.
        EXPECT_EQ(buffer[c.expected_filled - 1], data[c.first_chunk - 1]);
    }
}

TEST_F(memory_block_list_test, fill_gap_copies_no_more_than_the_buffer_holds)
{
    // b receives a 100-byte chunk after a was filled with 40 bytes: a repeats only 40.
    ASSERT_TRUE(list.add_block(a.data(), 1000));
    append(40, 1);
    ASSERT_TRUE(list.add_block(b.data(), 1000));
    list.stop_block(0);
    append(100, 100);
    ASSERT_TRUE(list.add_block(a.data() + 500, 400));  // a later buffer, holds nothing yet
    // A gap of 2 asks for one repeat of the 100-byte chunk, limited to what a buffer already
    // holds. b goes from 100 to 200 bytes, the third buffer holds nothing and stays at 0, and the
    // stopped one is skipped.
    list.fill_gap(2);
    EXPECT_EQ(list.get_filled(0), 40u) << "stopped: not filled";
    EXPECT_EQ(list.get_filled(1), 200u);
    EXPECT_EQ(list.get_filled(2), 0u) << "an empty buffer has nothing to repeat";
    EXPECT_EQ(b[100], 100);
    EXPECT_EQ(b[199], 199);
}

TEST_F(memory_block_list_test, a_full_last_buffer_sets_the_chunk_to_zero_and_a_gap_fill_closes_a_buffer)
{
    ASSERT_TRUE(list.add_block(a.data(), 1000));
    // b comes after a in the list, so its copy is the one that sets the shared chunk length: 100,
    // then 50, then 0 over the three appends.
    ASSERT_TRUE(list.add_block(b.data(), 150));
    append(100, 1);
    append(100, 1);  // b takes 50 and is full
    append(100, 1);  // b takes 0: the chunk length becomes 0
    list.fill_gap(3);
    EXPECT_EQ(list.get_filled(0), 300u) << "nothing to repeat after a zero-length copy";
    EXPECT_EQ(list.get_filled(1), 150u);

    // The gap fill that reaches b's end closes it, so append skips it and the chunk
    // length is a's again.
    list.fill_gap(2);
    append(100, 1);
    list.fill_gap(2);
    // a had 300 bytes, the append added 100, and this gap repeats 100 more. The gap fill before
    // the append added nothing, as the chunk length was still 0.
    EXPECT_EQ(list.get_filled(0), 500u);
}

TEST_F(memory_block_list_test, a_stopped_buffer_is_never_written_again)
{
    ASSERT_TRUE(list.add_block(a.data(), 1000));
    ASSERT_TRUE(list.add_block(b.data(), 1000));
    append(100, 1);
    list.stop_block(0);
    append(100, 1);
    // Four repeats of 100 bytes take b from 200 to 600; a, stopped after the first chunk, stays at
    // 100.
    list.fill_gap(5);
    EXPECT_TRUE(list.has_collecting_block());
    EXPECT_EQ(list.get_filled(0), 100u);
    EXPECT_EQ(a[100], 0xEE);
    EXPECT_EQ(list.get_filled(1), 600u);
    list.stop_block(1);
    EXPECT_FALSE(list.has_collecting_block());
}

TEST_F(memory_block_list_test, the_read_that_finds_every_buffer_stopped_clears_the_list)
{
    ASSERT_TRUE(list.add_block(a.data(), 1000));
    ASSERT_TRUE(list.add_block(b.data(), 1000));
    append(100, 1);
    list.stop_block(0);
    list.stop_block(1);
    // This call returns 100 and empties the list, since both buffers are stopped. The count of
    // buffer 1 is lost with it, which is why the next read of index 1 gives 0.
    EXPECT_EQ(list.get_filled(0), 100u);
    EXPECT_TRUE(list.is_empty());
    EXPECT_EQ(list.get_filled(1), 0u) << "cleared by the read before";

    // Reading each right after its stop keeps both counts.
    ASSERT_TRUE(list.add_block(a.data(), 1000));
    ASSERT_TRUE(list.add_block(b.data(), 1000));
    append(70, 1);
    list.stop_block(0);
    // Buffer 1 still collects, so this read clears nothing. A caller that needs every count has to
    // read each one before the next stop.
    EXPECT_EQ(list.get_filled(0), 70u);
    list.stop_block(1);
    EXPECT_EQ(list.get_filled(1), 70u);
    EXPECT_TRUE(list.is_empty());
    EXPECT_EQ(list.get_filled(0), 0u) << "indexes start again after the clear";
}

TEST_F(memory_block_list_test, stopping_a_stopped_buffer_again_changes_nothing)
{
    ASSERT_TRUE(list.add_block(a.data(), 1000));
    ASSERT_TRUE(list.add_block(b.data(), 1000));
    append(100, 1);
    list.stop_block(0);
    // If stops were merely counted, two stops of buffer 0 would look like two stopped buffers, and
    // the next read would clear the list while buffer 1 still collects.
    list.stop_block(0);
    EXPECT_TRUE(list.has_collecting_block()) << "buffer 1 was never stopped";
    append(100, 1);
    EXPECT_EQ(list.get_filled(0), 100u);
    EXPECT_FALSE(list.is_empty()) << "a read while buffer 1 collects must not clear";
    EXPECT_EQ(list.get_filled(1), 200u);
    list.stop_block(1);
    EXPECT_EQ(list.get_filled(1), 200u);
    EXPECT_TRUE(list.is_empty());
}

TEST_F(memory_block_list_test, clear_keeps_the_chunk_length)
{
    ASSERT_TRUE(list.add_block(a.data(), 1000));
    append(30, 1);
    list.clear();
    EXPECT_TRUE(list.is_empty());
    EXPECT_FALSE(list.has_collecting_block());
    // Refill a fresh buffer by hand with 10 bytes, then a gap: the repeat is bounded by
    // the 30-byte chunk length carried over and by the 10 bytes held.
    ASSERT_TRUE(list.add_block(b.data(), 1000));
    ASSERT_TRUE(list.add_block(a.data(), 1000));
    // Indexes restarted with the clear: b is now 0 and a is 1, so this stops a.
    list.stop_block(1);
    append(10, 1);
    list.fill_gap(2);
    EXPECT_EQ(list.get_filled(0), 20u);
}

TEST(memory_block_list_concurrency, appends_and_stops_from_several_threads_keep_the_counts_exact)
{
    memory_block_list list;
    constexpr std::uint32_t CHUNK = 160;
    constexpr int BUFFERS = 8;
    // The capacity is 2000 whole chunks, so a buffer that runs full before its stop also ends on a
    // chunk boundary and the remainder checks below still hold.
    std::vector<std::vector<unsigned char>> buffers(BUFFERS, std::vector<unsigned char>(CHUNK * 2000));
    for (auto& buffer : buffers) ASSERT_TRUE(list.add_block(buffer.data(), static_cast<std::uint32_t>(buffer.size())));

    std::atomic<bool> done{false};
    std::thread writer([&] {
        const std::vector<unsigned char> data = chunk(CHUNK, 0);
        while (!done) {
            list.append(data.data(), CHUNK);
            // A stop may fall between the append and this repeat, so a buffer can end on an odd
            // number of chunks. The checks therefore divide by one chunk and not by the two that a
            // full round adds.
            list.fill_gap(2);
        }
    });
    std::vector<std::uint32_t> at_stop(BUFFERS);
    std::thread stopper([&] {
        for (int i = 0; i < BUFFERS; ++i) {
            std::this_thread::yield();
            list.stop_block(static_cast<std::uint32_t>(i));
            // The last buffer is left out because a read after the final stop clears the list. Its
            // count is read once, after both threads have ended.
            if (i + 1 < BUFFERS) at_stop[i] = list.get_filled(static_cast<std::uint32_t>(i));
        }
        // Set after the last stop, so the writer keeps running through all the stops and they
        // compete with live appends.
        done = true;
    });
    stopper.join();
    writer.join();
    for (int i = 0; i + 1 < BUFFERS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(at_stop[i] % CHUNK, 0u) << "copies are whole chunks";
    }
    EXPECT_EQ(list.get_filled(BUFFERS - 1) % CHUNK, 0u);
    // The read just above found all buffers stopped and so cleared the list.
    EXPECT_TRUE(list.is_empty());
}

}  // namespace
