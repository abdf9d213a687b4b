/*
 * Checks how a batch names its output files and words its progress and failure lines. Planning
 * covers all inputs at once, because two inputs from different folders can end up with the same
 * output name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/kit/batch_outputs.h"

namespace {

// Joins as the platform does, so the expected separators match and "out/" gets no second one.
std::string in_folder(const std::string& folder, const std::string& name)
{
    return (std::filesystem::path(folder) / name).string();
}

TEST(batch_outputs, names_each_output_after_its_input_and_refuses_two_of_one_name)
{
    std::vector<std::string> outputs;
    std::string why;
    ASSERT_TRUE(batch_outputs::plan({"a/call.wav", "b/other.x.wav", "noext"}, "out", e_feature_format::npy, outputs,
                                    why));
    // Only the last extension is replaced: other.x.wav keeps its .x.
    EXPECT_EQ(outputs, (std::vector<std::string>{in_folder("out", "call.npy"), in_folder("out", "other.x.npy"),
                                                 in_folder("out", "noext.npy")}));
    EXPECT_EQ(batch_outputs::output_for("out/", "x.wav", e_feature_format::csv), in_folder("out/", "x.csv"));
    EXPECT_FALSE(batch_outputs::plan({"a/call.wav", "b/c.wav", "b/call.flac"}, "out", e_feature_format::csv, outputs,
                                     why));
    EXPECT_EQ(why, "'a/call.wav' and 'b/call.flac' would both write '" + in_folder("out", "call.csv") + "'");
}

TEST(batch_outputs, says_how_far_a_batch_is_and_how_many_failed)
{
    // 12.04 s of audio in 0.1 s is 120.4, shown as 120x. With no time spent, the next line expects
    // 0x.
    EXPECT_EQ(batch_outputs::progress_line(3, 50, 12.04, 0.1), "analysed 3 of 50 files, 12.0 s of audio, 120x real time");
    EXPECT_EQ(batch_outputs::progress_line(0, 2, 0, 0), "analysed 0 of 2 files, 0.0 s of audio, 0x real time");
    EXPECT_EQ(batch_outputs::failures(2, 50), "2 of 50 files failed");
}

}  // namespace
