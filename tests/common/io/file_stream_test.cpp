/*
 * Exercises file_stream on real files in a temporary directory: opening in its three ways,
 * reading, writing, seeking, changing the length, and sharing a file between streams. Test files
 * hold ramp bytes, so a byte read at the pointer reveals its offset, and what the stream reports
 * can be compared with where the system's pointer stands and with what is on disk. Refusals are
 * checked for side effects too: a failed call must leave the stream and the files as they were.
 */
#include "common/io/file_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "tests/common/io/file_stream_openers.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// The directory belongs to the fixture, so it outlives the streams that a test body declares and
// is removed after they have closed their files.
class file_stream_test : public testing::Test {
protected:
    // A file of `count` ramp bytes, so the byte at a position tells the position.
    std::string make_file(const std::string& name, std::size_t count)
    {
        const std::string path = dir.file(name);
        write_file_bytes(path, byte_ramp(count));
        return path;
    }

    // The byte under the file pointer, and the pointer put back: shows where the OS pointer really is.
    static int byte_at_pointer(file_stream& s)
    {
        unsigned char b = 0;
        // Returns -1 when no byte can be read, as at the end of the file; nothing was consumed
        // then, so there is no step back to take.
        if (s.read(&b, 1) != 1) return -1;
        s.seek_position(seek_current, -1);
        return b;
    }

    temp_dir dir;
};

// A host keeps the origin in a variable of the enum type and passes it through the base;
// every 32-bit value is a valid value there, and any unknown one counts from the end.
TEST_F(file_stream_test, an_origin_outside_the_named_ones_held_in_the_enum_acts_as_end)
{
    struct case_ {
        const char* name;
        std::int32_t raw;
    };
    const case_ cases[] = {{"7", 7}, {"3", 3}, {"largest", 0x7FFFFFFF}, {"negative", -1}};
    const std::string path = make_file("origins.bin", 100);
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        file_stream file;
        ASSERT_TRUE(file.open(path));
        stream_base& s = file;
        // The raw bits are copied in without a conversion, and the volatile read keeps the
        // compiler from assuming that the variable still holds seek_begin.
        volatile e_seek_origin origin = seek_begin;
        std::memcpy(const_cast<e_seek_origin*>(&origin), &c.raw, sizeof origin);
        const e_seek_origin held = origin;
        // Counted from the end, 100 - 10 gives 90. Counted from the beginning, the target would be
        // negative.
        EXPECT_EQ(s.seek_position(held, -10), 90);
        EXPECT_EQ(byte_at_pointer(file), 90);
    }
}

TEST_F(file_stream_test, set_length_grows_shrinks_and_leaves_the_position_at_the_end)
{
    struct case_ {
        const char* name;
        std::int64_t start_length;
        std::int64_t start_position;
        std::int64_t request;
        std::int64_t expected;
    };
    // A negative request counts as 0. The position ends up at the new end whether it was before or
    // beyond it: 3 becomes 5000 on growth, and 90 becomes 40 on shrinking.
    const case_ cases[] = {
        {"grow", 10, 3, 5000, 5000},
        {"shrink", 100, 3, 40, 40},
        {"shrink below the position", 100, 90, 40, 40},
        {"same length", 100, 10, 100, 100},
        {"negative empties", 100, 50, -1, 0},
        {"zero", 100, 50, 0, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("length.bin");
        file_stream s;
        ASSERT_TRUE(s.create(path));
        const std::vector<unsigned char> ramp = byte_ramp(static_cast<std::size_t>(c.start_length));
        ASSERT_EQ(s.write(ramp.data(), static_cast<std::uint32_t>(ramp.size())), ramp.size());
        ASSERT_EQ(s.seek_position(seek_begin, c.start_position), c.start_position);

        EXPECT_EQ(s.set_length(c.request), c.expected);
        EXPECT_EQ(s.get_length(), c.expected);
        EXPECT_EQ(s.get_position(), c.expected);
        s.close();

        const std::vector<unsigned char> on_disk = read_file_bytes(path);
        ASSERT_EQ(static_cast<std::int64_t>(on_disk.size()), c.expected);
        // Only the part common to both lengths has to survive: 10 bytes when 10 grow to 5000, 40
        // when 100 shrink to 40. The content of the grown part is not checked.
        const std::size_t kept = static_cast<std::size_t>(std::min(c.start_length, c.expected));
        EXPECT_TRUE(std::equal(ramp.begin(), ramp.begin() + kept, on_disk.begin()));
    }
}

TEST_F(file_stream_test, set_length_on_a_read_only_stream_keeps_the_length_but_moves_the_pointer)
{
    const std::string path = make_file("read_only.bin", 100);
    file_stream s;
    ASSERT_TRUE(s.open(path));
    // The return value is the resulting length, not the requested one, so a caller notices the
    // failure by comparing the two. The pointer still moves to 30.
    EXPECT_EQ(s.set_length(30), 100);
    EXPECT_EQ(s.get_length(), 100);
    EXPECT_EQ(s.get_position(), 30);
    EXPECT_EQ(read_file_bytes(path).size(), 100u);
}

TEST_F(file_stream_test, create_empties_an_existing_file_and_create_or_append_keeps_it)
{
    struct case_ {
        const char* name;
        bool append;
        std::int64_t position_after_open;
        std::vector<unsigned char> expected;
    };
    // Appending starts at the end, position 5, so the two new bytes follow the old ones; create
    // starts at 0 in an emptied file.
    const case_ cases[] = {
        {"create", false, 0, {'x', 'y'}},
        {"create_or_append", true, 5, {0, 1, 2, 3, 4, 'x', 'y'}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is made anew for each case because the case before has changed it.
        const std::string path = make_file("existing.bin", 5);
        file_stream s;
        ASSERT_TRUE(c.append ? s.create_or_append(path) : s.create(path));
        EXPECT_EQ(s.get_position(), c.position_after_open);
        EXPECT_EQ(s.write("xy", 2), 2u);
        s.close();
        EXPECT_EQ(read_file_bytes(path), c.expected);
    }
}

TEST_F(file_stream_test, writers_create_a_missing_file_and_open_refuses_it)
{
    for (const file_stream_opener& c : FILE_STREAM_OPENERS) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string("missing-") + c.name);
        file_stream s;
        EXPECT_EQ(c.open(s, path), c.creates_missing);
        EXPECT_EQ(s.get_length(), 0);
        EXPECT_TRUE(read_file_bytes(path).empty());
        s.close();
        // An input stream opens only a file that exists. The probe is needed because an empty
        // result from read_file_bytes does not tell an empty file from a missing one.
        std::ifstream probe(path);
        EXPECT_EQ(static_cast<bool>(probe), c.creates_missing);
    }
}

TEST_F(file_stream_test, empty_paths_directories_and_an_open_stream_are_refused)
{
    const std::string first = make_file("first.bin", 10);
    const std::string second = make_file("second.bin", 20);
    for (const file_stream_opener& c : FILE_STREAM_OPENERS) {
        SCOPED_TRACE(c.name);
        file_stream fresh;
        EXPECT_FALSE(c.open(fresh, ""));
        EXPECT_FALSE(c.open(fresh, dir.path()));

        // A stream that is already open refuses every opener and keeps its file, length and
        // position. The second file is compared as well, since create would empty it if it got as
        // far as opening it.
        file_stream s;
        ASSERT_TRUE(s.open(first));
        ASSERT_EQ(s.seek_position(seek_begin, 4), 4);
        EXPECT_FALSE(c.open(s, second));
        // The first file stays open and untouched.
        EXPECT_EQ(s.get_length(), 10);
        EXPECT_EQ(s.get_position(), 4);
        EXPECT_EQ(byte_at_pointer(s), 4);
        EXPECT_EQ(read_file_bytes(second), byte_ramp(20));
    }
}

TEST_F(file_stream_test, a_closed_stream_can_be_opened_again)
{
    const std::string a = make_file("a.bin", 10);
    const std::string b = dir.file("b.bin");
    file_stream s;
    ASSERT_TRUE(s.open(a));
    s.close();
    ASSERT_TRUE(s.create(b));
    EXPECT_EQ(s.write("abc", 3), 3u);
    s.close();
    ASSERT_TRUE(s.create_or_append(b));
    EXPECT_EQ(s.write("d", 1), 1u);
    s.close();
    ASSERT_TRUE(s.open(b));
    // Zero filled, so the four bytes read form a terminated string. Asking for eight and getting
    // four also shows that nothing follows them.
    char text[8] = {};
    EXPECT_EQ(s.read(text, sizeof text), 4u);
    EXPECT_STREQ(text, "abcd");
}

TEST_F(file_stream_test, null_buffers_zero_counts_and_the_end_of_the_file_give_zero)
{
    const std::string path = make_file("edges.bin", 8);
    file_stream reader;
    ASSERT_TRUE(reader.open(path));
    unsigned char buffer[16] = {};
    EXPECT_EQ(reader.read(nullptr, 4), 0u);
    EXPECT_EQ(reader.read(buffer, 0), 0u);
    // Neither refused read may move the position, or the next one would return fewer than 8 bytes.
    EXPECT_EQ(reader.get_position(), 0);
    EXPECT_EQ(reader.read(buffer, sizeof buffer), 8u);
    EXPECT_EQ(reader.read(buffer, sizeof buffer), 0u);
    // A read-only stream takes no write.
    EXPECT_EQ(reader.write("x", 1), 0u);
    // The reader has to give up the file first, as a writer is refused while a reader holds it.
    reader.close();

    file_stream writer;
    ASSERT_TRUE(writer.create_or_append(path));
    EXPECT_EQ(writer.write(nullptr, 4), 0u);
    EXPECT_EQ(writer.write("abc", 0), 0u);
    EXPECT_EQ(writer.read(buffer, 1), 0u) << "a write-only stream gives nothing to read";
    // Had either of the zero writes appended something, the length would exceed 8.
    EXPECT_EQ(writer.get_length(), 8);
}

// Among our own streams a file has many readers or one writer; a conflicting opener
// fails and changes nothing.
TEST_F(file_stream_test, a_file_has_many_readers_or_one_writer)
{
    enum mode { reader, writer_create, writer_append };
    struct case_ {
        const char* name;
        mode first;
        mode second;
        bool second_opens;
    };
    const case_ cases[] = {
        {"reader then reader", reader, reader, true},
        {"reader then create", reader, writer_create, false},
        {"reader then append", reader, writer_append, false},
        {"create then reader", writer_create, reader, false},
        {"append then reader", writer_append, reader, false},
        {"create then create", writer_create, writer_create, false},
        {"append then append", writer_append, writer_append, false},
    };
    auto open_as = [](file_stream& s, mode m, const std::string& path) {
        return m == reader ? s.open(path) : m == writer_create ? s.create(path) : s.create_or_append(path);
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = make_file("shared.bin", 30);
        // Held by pointer so that the stream can be destroyed in the middle of a case.
        auto first = std::make_unique<file_stream>();
        ASSERT_TRUE(open_as(*first, c.first, path));
        // Taken after the first open, because a first stream opened with create has already
        // emptied the file. The comparison below then shows only what the second opener did.
        const std::vector<unsigned char> before = read_file_bytes(path);

        file_stream second;
        EXPECT_EQ(open_as(second, c.second, path), c.second_opens);
        EXPECT_EQ(read_file_bytes(path), before) << "a refused opener must not truncate";
        // Where the second open succeeded, the stream must be closed before it can open again.
        // Where it was refused, this closes a stream that holds nothing.
        second.close();

        // Destroying the first stream without close() gives the file free.
        first.reset();
        // The same call that was refused now succeeds, so the refusal came from the first stream
        // alone and left the second usable.
        EXPECT_TRUE(open_as(second, c.second, path));
    }
}

}  // namespace
