/*
 * Runs the wav command of the built voxsift program through the shell and checks the WAV data it
 * gives. The tests put raw input into a temporary folder, run the command and compare the result
 * with the samples the library loads back, with the command's own file output or with a file from
 * save_memory_to_wav. The failing calls go as a table to expect_tool_errors. Input bytes come from
 * byte_ramp, and the tests count on equal lengths giving equal bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"
#include "tests/support/tool_errors.h"

namespace {

std::string voxsift() { return built_program("voxsift"); }

TEST(voxsift_wav, wraps_raw_samples_unchanged_into_a_wav_file)
{
    temp_dir dir;
    const std::vector<unsigned char> pcm = byte_ramp(1601);  // odd on purpose: written as given
    write_file_bytes(dir.file("in.raw"), pcm);
    struct case_ {
        const char* name;
        std::string input_arg;
        std::string standard_input;
    };
    // Paths are quoted for the shell, the dash stands bare. The samples become a string by
    // iterators, so a zero byte among them does not cut the input short.
    const case_ cases[] = {
        {"from a file", "'" + dir.file("in.raw") + "'", ""},
        {"from standard input", "-", std::string(pcm.begin(), pcm.end())},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.file("out.wav");
        const command_result r =
            run_command(voxsift() + " wav --raw " + c.input_arg + " -o '" + out + "'", c.standard_input);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.out.empty());
        unsigned int size = 0;
        void* samples = load_wav_file_to_mem(out.c_str(), &size);
        ASSERT_NE(samples, nullptr);
        const unsigned char* p = static_cast<const unsigned char*>(samples);
        // An EXPECT and not an ASSERT: after a mismatch the test still goes on to memory_free,
        // which the loaded buffer needs.
        EXPECT_EQ(std::vector<unsigned char>(p, p + size), pcm);
        memory_free(samples);
    }
}

TEST(voxsift_wav, errors_are_one_sentence_on_stderr)
{
    temp_dir dir;
    write_file_bytes(dir.file("empty.raw"), {});
    write_file_bytes(dir.file("in.raw"), byte_ramp(100));
    // Neither none.raw nor the folder no/such is made here, so the one cannot be read and nothing
    // can be created in the other; empty.raw exists but holds no bytes.
    expect_tool_errors("wav", {
        {"missing input", "--raw '" + dir.file("none.raw") + "' -o '" + dir.file("a.wav") + "'", "none.raw", true},
        {"empty input", "--raw '" + dir.file("empty.raw") + "' -o '" + dir.file("a.wav") + "'", "empty", true},
        {"unwritable output", "--raw '" + dir.file("in.raw") + "' -o '" + dir.file("no/such/dir.wav") + "'",
         "could not create", true},
        {"no output", "--raw '" + dir.file("in.raw") + "'", "--output", false},
    });
}

// "-" is standard output, for the WAV file and for the raw input alike.
TEST(voxsift_wav, a_dash_means_standard_output)
{
    temp_dir dir;
    write_file_bytes(dir.file("in.raw"), byte_ramp(1000));
    // The file from this run is what both cases below are measured against, so the test stops here
    // if it fails.
    ASSERT_EQ(run_command(voxsift() + " wav --raw '" + dir.file("in.raw") + "' -o '" + dir.file("a.wav") + "'").exit_code, 0);
    struct case_ {
        const char* name;
        std::string args;
        std::string input;
    };
    const std::vector<unsigned char> ramp = byte_ramp(1000);
    const case_ cases[] = {
        {"file to standard output", "--raw '" + dir.file("in.raw") + "' -o -", ""},
        {"standard input to standard output", "--raw - -o -", std::string(ramp.begin(), ramp.end())},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // Run from inside the temporary folder, so that a file literally named "-" would land
        // where the exists check below looks for it.
        const command_result r = run_command("cd '" + dir.path() + "' && " + voxsift() + " wav " + c.args, c.input);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, read_file_text(dir.file("a.wav")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("-")));
    }
}

// The WAV file is the one save_memory_to_wav writes for the same samples, byte for byte: of
// an even and an odd length, to a new file, over a longer old one and to standard output.
TEST(voxsift_wav, writes_the_bytes_save_memory_to_wav_writes)
{
    temp_dir dir;
    for (const std::size_t size : {std::size_t{1600}, std::size_t{1601}}) {
        const std::vector<unsigned char> pcm = byte_ramp(size);
        write_file_bytes(dir.file("in.raw"), pcm);
        // A return of 1 is success; the file made here is the yardstick for the three outputs of
        // this size.
        ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(size), dir.file("made.wav").c_str()), 1);
        const std::vector<unsigned char> made = read_file_bytes(dir.file("made.wav"));
        struct case_ {
            const char* name;
            std::string output;
            bool old_file;
        };
        const case_ cases[] = {
            {"a new file", dir.file("new.wav"), false},
            {"over a longer old file", dir.file("old.wav"), true},
            {"standard output", "-", false},
        };
        for (const case_& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes");
            // For 1600 sample bytes the old file has 4800, so a write that did not cut it to
            // length would leave a tail and differ from made.
            if (c.old_file) write_file_bytes(c.output, byte_ramp(size * 3));
            const command_result r =
                run_command(voxsift() + " wav --raw '" + dir.file("in.raw") + "' -o '" + c.output + "'");
            ASSERT_EQ(r.exit_code, 0) << r.err;
            const std::vector<unsigned char> written =
                c.output == "-" ? std::vector<unsigned char>(r.out.begin(), r.out.end()) : read_file_bytes(c.output);
            EXPECT_EQ(written, made);
        }
    }
}

}  // namespace
