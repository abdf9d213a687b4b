#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "tests/support/run_command.h"
#include "tests/support/tool_errors.h"

namespace {

std::string voxsift() { return built_program("voxsift"); }

std::string pixels(const std::string& png, const std::string& query)
{
    const command_result r =
        run_command("python3 '" VARNEL_SOURCE_DIR "/tests/tools/png_pixels.py' '" + png + "' " + query);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

std::vector<unsigned char> tone(double hz, double seconds)
{
    std::vector<unsigned char> pcm;
    const int n = static_cast<int>(8000 * seconds);
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<std::int16_t>(std::lround(10000 * std::sin(2 * M_PI * hz * i / 8000)));
        pcm.push_back(static_cast<unsigned char>(s & 0xFF));
        pcm.push_back(static_cast<unsigned char>((s >> 8) & 0xFF));
    }
    return pcm;
}

// A high tone, then a low one: the bright band must sit high in the first half of the
// picture and low in the second, so time runs along x and filter 0 is at the bottom.
TEST(voxsift_plot, draws_time_along_x_and_the_lowest_filter_at_the_bottom)
{
    temp_dir dir;
    std::vector<unsigned char> pcm = tone(3000, 1.0);
    const std::vector<unsigned char> low = tone(250, 1.0);
    pcm.insert(pcm.end(), low.begin(), low.end());
    const std::string wav = dir.file("tones.wav");
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned int>(pcm.size()), wav.c_str()), 1);

    const std::string png = dir.file("tones.png");
    const command_result r = run_command(voxsift() + " plot '" + wav + "' -o '" + png + "' --features 20");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.empty());

    std::istringstream size(pixels(png, ""));
    int width = 0, height = 0;
    size >> width >> height;
    ASSERT_GT(width, 600);
    ASSERT_GT(height, 200);

    // The first and third quarters of the width lie inside the two tones, clear of the colour bar.
    std::istringstream found(pixels(png, "--yellow 0," + std::to_string(width / 4) + " --yellow " +
                                             std::to_string(width / 2) + "," + std::to_string(3 * width / 4) +
                                             " --colours"));
    int count_first = 0, count_third = 0, distinct = 0;
    double row_first = 0, row_third = 0;
    found >> width >> height >> count_first >> row_first >> count_third >> row_third >> distinct;
    ASSERT_GT(count_first, 100);
    ASSERT_GT(count_third, 100);
    EXPECT_LT(row_first, height / 2.0) << "the high tone is drawn in the upper half";
    EXPECT_GT(row_third, height / 2.0) << "the low tone is drawn in the lower half";
    // A colour map, not a handful of shades.
    EXPECT_GT(distinct, 50);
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
    std::vector<unsigned char> pcm = tone(3000, 1.0);
    const std::vector<unsigned char> low = tone(250, 1.0);
    pcm.insert(pcm.end(), low.begin(), low.end());
    const std::string wav = dir.file("tones.wav");
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned int>(pcm.size()), wav.c_str()), 1);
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
        std::istringstream size(pixels(png, ""));
        int width = 0, height = 0;
        size >> width >> height;
        std::istringstream found(pixels(png, "--yellow 90," + std::to_string(width / 5) + " --yellow " +
                                                 std::to_string(width / 2) + "," + std::to_string(3 * width / 5)));
        int count_first = 0, count_last = 0;
        double row_first = 0, row_last = 0;
        found >> width >> height >> count_first >> row_first >> count_last >> row_last;
        ASSERT_GT(count_first, 20);
        ASSERT_GT(count_last, 20);
        EXPECT_EQ(row_first < height / 2.0, c.high_first) << row_first;
        EXPECT_EQ(row_last < height / 2.0, c.high_last) << row_last;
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
        std::istringstream size(pixels(dir.file("out.png"), ""));
        int width = 0, height = 0;
        size >> width >> height;
        // The map alone is at least 480 x 200 pixels, the margins come on top.
        EXPECT_GE(width, 480 + 80 + 24 + 22 + 100);
        EXPECT_GE(height, 200 + 56 + 60);
    }
}

}  // namespace
