#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/kit/audio_input.h"
#include "analysis/kit/pipe_frame_source.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Read in order, each run's bytes after its last frame carried into the next run, so that
// no byte is lost or read twice; an input without a frame says how short it is.
TEST(pipe_frame_source, carries_the_bytes_after_a_runs_frames_into_the_next)
{
    temp_dir dir;
    const std::vector<unsigned char> pcm = byte_ramp(320 * 9 + 1);
    write_file_bytes(dir.file("in.raw"), pcm);
    write_file_bytes(dir.file("short.raw"), byte_ramp(320));
    audio_input in;
    std::string why;
    ASSERT_TRUE(in.open_raw(dir.file("in.raw"), why)) << why;
    pipe_frame_source source(in, 20);
    frame_run run;
    std::uint64_t next = 0;
    for (e_fill got; (got = source.fill(run, 4, true)) == e_fill::frames; next += run.frames) {
        EXPECT_EQ(run.first_frame, next);
        EXPECT_EQ(std::vector<unsigned char>(run.samples, run.samples + run.frames * 320),
                  std::vector<unsigned char>(pcm.begin() + static_cast<std::ptrdiff_t>(next * 320),
                                             pcm.begin() + static_cast<std::ptrdiff_t>((next + run.frames) * 320)));
    }
    EXPECT_EQ(next, 9u);
    EXPECT_TRUE(source.finish(why)) << why;

    audio_input short_input;
    ASSERT_TRUE(short_input.open_raw(dir.file("short.raw"), why)) << why;
    pipe_frame_source too_short(short_input, 20);
    EXPECT_EQ(too_short.fill(run, 4, true), e_fill::ended);
    EXPECT_FALSE(too_short.finish(why));
    EXPECT_EQ(why, "'" + dir.file("short.raw") +
                       "' holds 320 bytes, too short for one 20 ms frame (more than 320 bytes are needed)");
}

}  // namespace
