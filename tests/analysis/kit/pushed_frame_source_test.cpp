#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "analysis/kit/pushed_frame_source.h"
#include "tests/support/file_bytes.h"

namespace {

// Pushed bytes go on by the rule asked for, the rest waits for the next push; runs are in
// input order and hold the bytes as pushed.
TEST(pushed_frame_source, holds_back_what_the_rule_does_not_take_yet)
{
    const std::vector<unsigned char> pcm = byte_ramp(320 * 4);
    struct case_ {
        const char* name;
        bool whole;
        std::vector<std::size_t> pushes;       // bytes per push
        std::vector<std::size_t> frames;       // frames given after each push
        std::size_t at_the_end;                // frames given once it ended
    };
    const case_ cases[] = {
        {"a frame with a byte after it", false, {320, 1, 639, 320}, {0, 1, 1, 1}, 0},
        {"whole frames of a live source", true, {320, 1, 639, 320}, {1, 0, 2, 1}, 0},
        {"the last whole frame at the end", true, {100, 1000}, {0, 3}, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        pushed_frame_source source(20, c.whole);
        std::size_t pushed = 0;
        std::uint64_t next = 0;
        for (std::size_t p = 0; p < c.pushes.size(); ++p) {
            source.push(pcm.data() + pushed, c.pushes[p]);
            pushed += c.pushes[p];
            std::size_t given = 0;
            frame_run run;
            for (e_fill got; (got = source.fill(run, 100, false)) == e_fill::frames;) {
                EXPECT_EQ(run.first_frame, next);
                EXPECT_EQ(std::vector<unsigned char>(run.samples, run.samples + run.frames * 320),
                          std::vector<unsigned char>(pcm.begin() + static_cast<std::ptrdiff_t>(next * 320),
                                                     pcm.begin() + static_cast<std::ptrdiff_t>((next + run.frames) * 320)));
                next += run.frames;
                given += run.frames;
            }
            EXPECT_EQ(given, c.frames[p]) << "push " << p;
        }
        source.end();
        frame_run run;
        std::size_t given = 0;
        e_fill got;
        while ((got = source.fill(run, 100, false)) == e_fill::frames) given += run.frames;
        EXPECT_EQ(got, e_fill::ended);
        EXPECT_EQ(given, c.at_the_end);
    }
}

}  // namespace
