#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "analysis/kit/call_frame_source.h"

namespace {

// A collector's buffer that a test fills by hand; a wait that finds too little ends the call,
// as the end of a call would.
class test_call : public i_call_audio {
public:
    const unsigned char* audio() const override { return buffer.data(); }
    std::uint64_t wait_for(std::uint64_t bytes, bool& ended) override
    {
        asked.push_back(bytes);
        if (bytes > count) over = true;
        return collected(ended);
    }
    std::uint64_t collected(bool& ended) override
    {
        ended = over;
        return count;
    }
    std::vector<unsigned char> buffer = std::vector<unsigned char>(10000);
    std::uint64_t count = 0;
    bool over = false;
    std::vector<std::uint64_t> asked;
};

// Every whole frame goes as soon as its bytes are in, in place in the buffer; at the end the
// last whole frame too, and the bytes after it stay out.
TEST(call_frame_source, gives_each_whole_frame_where_the_collector_put_it)
{
    test_call call;
    call_frame_source source(call, 20);
    frame_run run;
    EXPECT_EQ(source.fill(run, 100, false), e_fill::nothing_yet);
    call.count = 319;
    EXPECT_EQ(source.fill(run, 100, false), e_fill::nothing_yet);
    call.count = 320;
    ASSERT_EQ(source.fill(run, 100, false), e_fill::frames);
    EXPECT_EQ(run.first_frame, 0u);
    EXPECT_EQ(run.frames, 1u);
    EXPECT_EQ(run.samples, call.buffer.data());
    call.count = 320 * 5 + 10;
    ASSERT_EQ(source.fill(run, 3, true), e_fill::frames);
    EXPECT_EQ(run.first_frame, 1u);
    EXPECT_EQ(run.frames, 3u);
    EXPECT_EQ(run.samples, call.buffer.data() + 320);
    ASSERT_EQ(source.fill(run, 3, true), e_fill::frames);
    EXPECT_EQ(run.first_frame, 4u);
    EXPECT_EQ(run.frames, 1u);
    // It waits for one more whole frame each time.
    EXPECT_EQ(call.asked, (std::vector<std::uint64_t>{640, 1600}));
    EXPECT_EQ(source.fill(run, 3, true), e_fill::ended);
    EXPECT_EQ(call.asked.back(), 320u * 6);
    std::string why;
    EXPECT_TRUE(source.finish(why));
}

}  // namespace
