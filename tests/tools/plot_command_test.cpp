#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "tests/support/png_pixels.h"
#include "tests/support/run_command.h"
#include "tests/support/tool_errors.h"

namespace {

std::string voxsift() { return built_program("voxsift"); }

constexpr double PI = 3.14159265358979323846;  // M_PI is POSIX, not C++

png_pixels decoded(const std::string& png)
{
    png_pixels p = png_pixels::read(png);
    EXPECT_TRUE(p.ok()) << p.problem();
    return p;
}

std::vector<unsigned char> tone(double hz, double seconds)
{
    std::vector<unsigned char> pcm;
    const int n = static_cast<int>(8000 * seconds);
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<std::int16_t>(std::lround(10000 * std::sin(2 * PI * hz * i / 8000)));
        pcm.push_back(static_cast<unsigned char>(s & 0xFF));
        pcm.push_back(static_cast<unsigned char>((s >> 8) & 0xFF));
    }
    return pcm;
}

// One second at 3000 Hz, then one at 250 Hz.
bool save_high_then_low_tone(const std::string& wav)
{
    std::vector<unsigned char> pcm = tone(3000, 1.0);
    const std::vector<unsigned char> low = tone(250, 1.0);
    pcm.insert(pcm.end(), low.begin(), low.end());
    return save_memory_to_wav(pcm.data(), static_cast<unsigned int>(pcm.size()), wav.c_str()) == 1;
}

// A high tone, then a low one: the bright band must sit high in the first half of the
// picture and low in the second, so time runs along x and filter 0 is at the bottom.
TEST(voxsift_plot, draws_time_along_x_and_the_lowest_filter_at_the_bottom)
{
    temp_dir dir;
    const std::string wav = dir.file("tones.wav");
    ASSERT_TRUE(save_high_then_low_tone(wav));

    const std::string png = dir.file("tones.png");
    const command_result r = run_command(voxsift() + " plot '" + wav + "' -o '" + png + "' --features 20");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.empty());

    const png_pixels picture = decoded(png);
    const unsigned width = picture.width(), height = picture.height();
    ASSERT_GT(width, 600u);
    ASSERT_GT(height, 200u);

    // The first and third quarters of the width lie inside the two tones, clear of the colour bar.
    const png_pixels::yellow_band first = picture.yellow(0, width / 4);
    const png_pixels::yellow_band third = picture.yellow(width / 2, 3 * width / 4);
    ASSERT_GT(first.count, 100u);
    ASSERT_GT(third.count, 100u);
    EXPECT_LT(first.mean_row, height / 2.0) << "the high tone is drawn in the upper half";
    EXPECT_GT(third.mean_row, height / 2.0) << "the low tone is drawn in the lower half";
    // A colour map, not a handful of shades.
    EXPECT_GT(picture.distinct_colours(), 50u);
}

TEST(voxsift_plot, errors_are_one_sentence_on_stderr)
{
    temp_dir dir;
    const std::vector<unsigned char> pcm = tone(440, 0.5);
    const std::string wav = dir.file("ok.wav");
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned int>(pcm.size()), wav.c_str()), 1);
    expect_tool_errors("plot", {
        {"missing file", "'" + dir.file("none.wav") + "' -o '" + dir.file("a.png") + "'", "could not be opened", true},
        {"unwritable output", "'" + wav + "' -o '" + dir.file("no/such/dir.png") + "'", "could not create", true},
        {"frames longer than the audio", "'" + wav + "' -o '" + dir.file("a.png") + "' --frame-ms 1000", "too short",
         true},
        {"no output", "'" + wav + "'", "--output", false},
    });
}

// --from and --to draw a part: after the switch only the low tone is left, so the bright
// band sits low across the whole picture.
TEST(voxsift_plot, draws_the_time_range_asked_for)
{
    temp_dir dir;
    const std::string wav = dir.file("tones.wav");
    ASSERT_TRUE(save_high_then_low_tone(wav));
    struct case_ {
        const char* name;
        const char* range;
        bool high_first, high_last;  // whether the bright band is in the upper half early and late
    };
    const case_ cases[] = {
        {"low tone only", "--from 1.1", false, false},
        {"high tone only", "--from 0.1 --to 0.9", true, true},
        {"both", "--to 2", true, false},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = dir.file("part.png");
        const command_result r = run_command(voxsift() + " plot '" + wav + "' -o '" + png + "' --features 20 " + c.range);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const png_pixels picture = decoded(png);
        const unsigned width = picture.width(), height = picture.height();
        const png_pixels::yellow_band first = picture.yellow(90, width / 5);
        const png_pixels::yellow_band last = picture.yellow(width / 2, 3 * width / 5);
        ASSERT_GT(first.count, 20u);
        ASSERT_GT(last.count, 20u);
        EXPECT_EQ(first.mean_row < height / 2.0, c.high_first) << first.mean_row;
        EXPECT_EQ(last.mean_row < height / 2.0, c.high_last) << last.mean_row;
    }
    expect_tool_errors("plot", {
        {"range reversed", "'" + wav + "' -o '" + dir.file("a.png") + "' --from 1 --to 0.5", "must come after", true},
        {"start past the end", "'" + wav + "' -o '" + dir.file("a.png") + "' --from 5", "beyond the end", true},
    });
}

// One filter or one frame still gets a picture with room for its labels, and "-" sends it
// to standard output.
TEST(voxsift_plot, small_maps_keep_room_for_labels_and_a_dash_is_standard_output)
{
    temp_dir dir;
    struct case_ {
        const char* name;
        double seconds;
        const char* options;
    };
    const case_ cases[] = {
        {"one filter", 1.0, "--features 1"},
        {"one frame", 0.04, "--features 40"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> pcm = tone(440, c.seconds);
        const std::string wav = dir.file("in.wav");
        ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned int>(pcm.size()), wav.c_str()), 1);
        const command_result r = run_command(voxsift() + " plot '" + wav + "' -o - " + c.options);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.out.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
        std::ofstream(dir.file("out.png"), std::ios::binary) << r.out;
        const png_pixels picture = decoded(dir.file("out.png"));
        // The map alone is at least 480 x 200 pixels, the margins come on top.
        EXPECT_GE(picture.width(), 480u + 80 + 24 + 22 + 100);
        EXPECT_GE(picture.height(), 200u + 56 + 60);
    }
}

}  // namespace
