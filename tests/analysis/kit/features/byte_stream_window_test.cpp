#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "analysis/kit/features/byte_stream_window.h"
#include "tests/support/file_bytes.h"

namespace {

// A stream of `bytes` given at most `piece` bytes a read, as a pipe gives them; counts
// the bytes handed out.
struct piecewise {
    std::vector<unsigned char> bytes;
    std::size_t piece;
    std::size_t at = 0;
    long long operator()(unsigned char* to, std::size_t count)
    {
        const std::size_t n = std::min({count, piece, bytes.size() - at});
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n), to);
        at += n;
        return static_cast<long long>(n);
    }
};

// While opening, the parsers may go back to any byte read, and a seek past what has come
// reads as the end there without taking anything more from the stream.
TEST(byte_stream_window, opening_keeps_every_byte_and_reads_nothing_ahead)
{
    piecewise source{byte_ramp(1 << 20), 100};
    byte_stream_window window(std::ref(source));
    std::vector<unsigned char> got(300);
    ASSERT_EQ(window.read(got.data(), 300), 300);
    EXPECT_EQ(got[299], byte_ramp(300)[299]);
    EXPECT_EQ(window.seek(500000, SEEK_CUR), 500300);
    EXPECT_EQ(window.read(got.data(), 8), 0);
    EXPECT_EQ(source.at, 300u);  // nothing more was taken to get there
    EXPECT_EQ(window.seek(0, SEEK_END), -1);
    EXPECT_EQ(window.seek(10, SEEK_SET), 10);
    ASSERT_EQ(window.read(got.data(), 4), 4);
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(window.tell(), 14);
}

// Once opened it reads on, skipping forward by reading, and keeps only a window behind.
TEST(byte_stream_window, once_opened_keeps_only_a_window_behind)
{
    const std::vector<unsigned char> ramp = byte_ramp(1 << 20);
    piecewise source{ramp, 4096};
    byte_stream_window window(std::ref(source));
    window.opened();
    std::vector<unsigned char> got(16);
    ASSERT_EQ(window.seek(700000, SEEK_SET), 700000);
    ASSERT_EQ(window.read(got.data(), 16), 16);
    EXPECT_EQ(got[0], ramp[700000]);
    EXPECT_EQ(window.seek(700000 - 1000, SEEK_SET), 699000);  // a short step back
    ASSERT_EQ(window.read(got.data(), 1), 1);
    EXPECT_EQ(got[0], ramp[699000]);
    EXPECT_EQ(window.seek(1000, SEEK_SET), -1);  // long forgotten
    ASSERT_EQ(window.seek(ramp.size() - 2, SEEK_SET), static_cast<std::int64_t>(ramp.size() - 2));
    EXPECT_EQ(window.read(got.data(), 16), 2);  // the stream's end
    EXPECT_EQ(window.read(got.data(), 16), 0);
    EXPECT_FALSE(window.failed());
}

TEST(byte_stream_window, tells_a_failed_read_from_the_end)
{
    byte_stream_window window([](unsigned char*, std::size_t) -> long long { return -1; });
    unsigned char byte;
    EXPECT_EQ(window.read(&byte, 1), -1);
    EXPECT_TRUE(window.failed());
}

}  // namespace
