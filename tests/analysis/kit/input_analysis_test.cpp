#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/kit/features/converted_audio.h"
#include "analysis/kit/filter_layout.h"
#include "analysis/kit/frame_analyzer.h"
#include "analysis/kit/input_analysis.h"
#include "tests/analysis/kit/features/reference_rows.h"
#include "tests/analysis/kit/features/sound_files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/npy_array.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_builder.h"

namespace {

analysis_settings settings_of(unsigned mfcc, double lifter, unsigned deltas, bool cmvn, unsigned jobs = 1)
{
    analysis_settings s;
    s.steps.mfcc = mfcc;
    s.steps.lifter = lifter;
    s.steps.deltas = deltas;
    s.steps.cmvn = cmvn;
    s.format = e_feature_format::npy;
    s.jobs = jobs;
    return s;
}

// The .npy the analysis writes of input, its values; fails the test when it cannot.
npy_array written(const analysis_settings& settings, const std::string& input, const std::string& output)
{
    double seconds = 0;
    std::string warning, why;
    EXPECT_TRUE(analyse_to_output(settings, frame_analyzer::make, nullptr, input, output, seconds, warning, why))
        << why;
    const npy_array array = npy_array::read(read_file_bytes(output));
    EXPECT_TRUE(array.ok) << array.problem;
    return array;
}

// The steps written into a file are those of the definitions over the file's own log mel
// values, on one thread or on several, whose runs reach the steps out of order.
TEST(input_analysis, writes_the_steps_of_the_log_mel_values_it_analyses)
{
    temp_dir dir;
    const std::string input = dir.file("in.wav");
    wav_builder().data_bytes(16000 * 4 + 100).write(input);
    const npy_array plain = written(settings_of(0, 0, 0, false), input, dir.file("plain.npy"));
    ASSERT_EQ(plain.shape, (std::vector<std::size_t>{200, 20}));
    const npy_array one = written(settings_of(13, 22, 2, true), input, dir.file("one.npy"));
    const npy_array four = written(settings_of(13, 22, 2, true, 4), input, dir.file("four.npy"));
    EXPECT_EQ(one.shape, (std::vector<std::size_t>{200, 39}));
    EXPECT_EQ(read_file_bytes(dir.file("one.npy")), read_file_bytes(dir.file("four.npy")));
    std::vector<double> want;
    std::string why;
    if (!numpy_reference(plain.values, 20, "dct 13 22 deltas 2 cmvn", want, why)) GTEST_SKIP() << why;
    expect_near_rows(one.values, want, 1e-12);
}

// A CSV names its columns in its first line; the rows follow, one a frame.
TEST(input_analysis, names_the_columns_of_a_csv_it_writes)
{
    temp_dir dir;
    const std::string input = dir.file("in.wav");
    wav_builder().data_bytes(3201).write(input);
    analysis_settings settings = settings_of(4, 0, 1, false);
    settings.format = e_feature_format::csv;
    settings.header = true;
    double seconds = 0;
    std::string warning, why;
    ASSERT_TRUE(analyse_to_output(settings, frame_analyzer::make, nullptr, input, dir.file("out.csv"), seconds,
                                  warning, why))
        << why;
    const std::string text = read_file_text(dir.file("out.csv"));
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "mfcc_0,mfcc_1,mfcc_2,mfcc_3,d_mfcc_0,d_mfcc_1,d_mfcc_2,d_mfcc_3\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 10);
    EXPECT_DOUBLE_EQ(seconds, 3201.0 / 16000);
}

// Converted audio is analysed as its converted bytes would be in the analysis format.
TEST(input_analysis, analyses_converted_audio_as_its_bytes)
{
    temp_dir dir;
    const std::string flac = dir.file("in.flac");
    ASSERT_TRUE(write_sine_file(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 2.0));
    converted_audio audio;
    std::string why;
    ASSERT_TRUE(audio.open_file(flac, why)) << why;
    std::vector<unsigned char> pcm;
    while (!audio.ended()) ASSERT_TRUE(audio.read(pcm, why)) << why;
    write_file_bytes(dir.file("in.raw"), pcm);

    analysis_settings converted = settings_of(13, 0, 1, true, 3);
    converted.convert = true;
    analysis_settings raw = settings_of(13, 0, 1, true);
    raw.raw = true;
    written(converted, flac, dir.file("converted.npy"));
    written(raw, dir.file("in.raw"), dir.file("raw.npy"));
    EXPECT_EQ(read_file_bytes(dir.file("converted.npy")), read_file_bytes(dir.file("raw.npy")));
}

// A failure says why in the tool's words and leaves no output.
TEST(input_analysis, leaves_no_output_when_it_fails)
{
    temp_dir dir;
    wav_builder().rate(16000).data_bytes(32000).write(dir.file("wide.wav"));
    write_file_bytes(dir.file("text.txt"), std::vector<unsigned char>(500, 'x'));
    struct case_ {
        const char* name;
        std::string input;
        bool convert;
        std::string why;  // its beginning
    };
    const case_ cases[] = {
        {"a missing file", dir.file("none.wav"), false, "'" + dir.file("none.wav") + "' could not be opened"},
        {"16 kHz without --convert", dir.file("wide.wav"), false, "refused (5): '" + dir.file("wide.wav") + "'"},
        {"no audio with --convert", dir.file("text.txt"), true,
         "'" + dir.file("text.txt") + "' could not be read as audio"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        analysis_settings settings = settings_of(0, 0, 0, true);
        settings.convert = c.convert;
        double seconds = 0;
        std::string warning, why;
        EXPECT_FALSE(analyse_to_output(settings, frame_analyzer::make, nullptr, c.input, dir.file("out.npy"), seconds,
                                       warning, why));
        EXPECT_EQ(why.substr(0, c.why.size()), c.why);
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.npy")));
    }
}

}  // namespace
