#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/kit/audio_input.h"
#include "analysis/kit/file_frame_source.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs at their offsets in the file, each with the byte after its frames, counted by the
// frame rule; a file that became shorter since it was opened is told.
TEST(file_frame_source, reads_each_run_at_its_place_with_the_byte_after_it)
{
    temp_dir dir;
    const std::vector<unsigned char> pcm = byte_ramp(320 * 10 + 5);
    write_file_bytes(dir.file("in.raw"), pcm);
    audio_input in;
    std::string why;
    ASSERT_TRUE(in.open_raw(dir.file("in.raw"), why)) << why;
    file_frame_source source(in, 20);
    EXPECT_EQ(source.frames_known(), 10u);
    EXPECT_EQ(source.shown(), "'" + dir.file("in.raw") + "'");
    frame_run run;
    std::uint64_t next = 0;
    for (e_fill got; (got = source.fill(run, 4, true)) == e_fill::frames; next += run.frames) {
        EXPECT_EQ(run.first_frame, next);
        EXPECT_LE(run.frames, 4u);
        const std::size_t bytes = run.frames * 320 + 1;
        EXPECT_EQ(std::vector<unsigned char>(run.samples, run.samples + bytes),
                  std::vector<unsigned char>(pcm.begin() + static_cast<std::ptrdiff_t>(next * 320),
                                             pcm.begin() + static_cast<std::ptrdiff_t>(next * 320 + bytes)));
    }
    EXPECT_EQ(next, 10u);
    EXPECT_TRUE(source.finish(why)) << why;

    audio_input shrinking;
    ASSERT_TRUE(shrinking.open_raw(dir.file("in.raw"), why)) << why;
    file_frame_source cut(shrinking, 20);
    std::filesystem::resize_file(dir.file("in.raw"), 320 * 5);
    std::uint64_t frames = 0;
    while (cut.fill(run, 4, true) == e_fill::frames) frames += run.frames;
    EXPECT_EQ(frames, 4u);
    EXPECT_FALSE(cut.finish(why));
    EXPECT_EQ(why, "'" + dir.file("in.raw") + "' became shorter while it was read");
}

}  // namespace
