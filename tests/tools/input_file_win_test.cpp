/*
 * Runs check and then analyze on one WAV file whose path is written in several Windows styles, and
 * makes sure that the features file turns up where the output path points. The test itself never
 * changes folder; only the shell that starts the tool does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"
#include "tests/support/wav_builder.h"

namespace {

// The path with every separator made the one given.
std::string with_separator(std::string path, char separator)
{
    // Only the other separator needs replacing: for '\\', "C:/t\sub" becomes "C:\t\sub".
    std::replace(path.begin(), path.end(), separator == '/' ? '\\' : '/', separator);
    return path;
}

// Windows paths as people write them: backslashes, forward slashes after a drive letter,
// a path relative to the working folder; input and output alike.
TEST(voxsift_input, takes_windows_paths_for_input_and_output)
{
    temp_dir dir;
    std::filesystem::create_directory(dir.file("sub"));
    wav_builder::from_options("--bytes 16000").write(dir.file("sub/in.wav"));
    const std::string absolute = std::filesystem::absolute(dir.path()).string();
    ASSERT_EQ(absolute[1], ':') << "a drive letter: " << absolute;
    struct case_ {
        const char* name;
        std::string folder;  // where the tool runs
        std::string input, output;
    };
    // Each row writes a CSV file of its own, so no row can pass on the output of an earlier one.
    const case_ cases[] = {
        {"backslashes", "", with_separator(absolute + "/sub/in.wav", '\\'), with_separator(absolute + "/sub/a.csv", '\\')},
        {"drive letter and forward slashes", "", with_separator(absolute + "/sub/in.wav", '/'),
         with_separator(absolute + "/sub/b.csv", '/')},
        {"relative with backslashes", absolute, "sub\\in.wav", "sub\\c.csv"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // With && the tool does not start if the folder cannot be entered.
        const std::string cd = c.folder.empty() ? "" : "cd '" + c.folder + "' && ";
        const command_result check = run_command(cd + built_program("voxsift") + " check '" + c.input + "'");
        EXPECT_EQ(check.exit_code, 0) << check.err;
        EXPECT_EQ(check.out, "ok: 8000 Hz mono 16-bit PCM, 1.00 s\n");
        const command_result analyze =
            run_command(cd + built_program("voxsift") + " analyze '" + c.input + "' -o '" + c.output + "'");
        EXPECT_EQ(analyze.exit_code, 0) << analyze.err;
        // A relative output path counts from the tool's folder, so the test must put that folder
        // in front to find the file.
        const std::string written = c.folder.empty() ? c.output : c.folder + "\\" + c.output;
        EXPECT_FALSE(read_file_text(written).empty()) << written;
    }
}

}  // namespace
