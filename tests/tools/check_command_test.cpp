/*
 * Runs the voxsift program's check command as a separate process and compares its exit status and
 * printed text with fixed expectations. One table-driven test builds a WAV file per row, runs the
 * command on it, and puts the same file through the library's check_wav_file so that the two
 * verdicts cannot drift apart. The other tests cover the help text, a path where no file exists
 * and a call without a file argument. Each test that needs files has its own temp_dir.
 */
#include <gtest/gtest.h>

#include <string>

#include "analysis/exports/voxsift.h"
#include "tests/support/run_command.h"
#include "tests/support/wav_builder.h"

namespace {

std::string voxsift() { return built_program("voxsift"); }

// Returns the full path, so the caller can use the same string for the command, the library call
// and the expected message.
std::string make_wav(const temp_dir& dir, const std::string& name, const std::string& options)
{
    const std::string path = dir.file(name);
    wav_builder::from_options(options).write(path);
    return path;
}

TEST(voxsift_check, prints_one_line_and_exits_with_the_code_of_check_wav_file)
{
    temp_dir dir;
    struct case_ {
        const char* name;
        const char* options;  // of wav_builder
        int code;
        std::string line;  // with NAME for the file's path
    };
    // Durations are data bytes over 16000 bytes a second (8000 samples of 2 bytes): 40000 gives
    // 2.50 s, 83840 gives 5.24 s. Rows with several faults pin which one decides the status: 8-bit
    // stereo gives 2, not 3, and an extensible header at 16 kHz gives 4, not 5.
    const case_ cases[] = {
        {"accepted", "--bytes 40000", 0, "ok: 8000 Hz mono 16-bit PCM, 2.50 s"},
        {"16 kHz", "--rate 16000", 5,
         "refused (5): 'NAME' is 16000 Hz mono 16-bit PCM, the analysis needs 8000 Hz mono 16-bit PCM; convert it "
         "with: sox 'NAME' -r 8000 -c 1 -b 16 OUT.wav"
         ", or analyse it as it is with voxsift analyze --convert"},
        {"8-bit stereo", "--channels 2 --bits 8", 2,
         "refused (2): 'NAME' is 8000 Hz stereo 8-bit PCM, the analysis needs 8000 Hz mono 16-bit PCM; convert it "
         "with: sox 'NAME' -r 8000 -c 1 -b 16 OUT.wav"
         ", or analyse it as it is with voxsift analyze --convert"},
        {"A-law", "--tag 6 --bits 8", 2,
         "refused (2): 'NAME' is 8000 Hz mono 8-bit A-law, the analysis needs 8000 Hz mono 16-bit PCM; convert it "
         "with: sox 'NAME' -r 8000 -c 1 -b 16 -e signed-integer OUT.wav"
         ", or analyse it as it is with voxsift analyze --convert"},
        {"extensible", "--tag 65534 --fmt-size 40", 4,
         "refused (4): 'NAME' is 8000 Hz mono 16-bit WAVE_FORMAT_EXTENSIBLE, the analysis needs 8000 Hz mono 16-bit "
         "PCM; convert it with: sox 'NAME' -r 8000 -c 1 -b 16 -e signed-integer OUT.wav"},
        {"PCM in an extensible header", "--tag 65534 --fmt-size 40 --sub-format 1", 4,
         "refused (4): 'NAME' is 8000 Hz mono 16-bit PCM in a WAVE_FORMAT_EXTENSIBLE header, the analysis needs "
         "8000 Hz mono 16-bit PCM in a plain header; rewrite it with: sox 'NAME' -t wavpcm OUT.wav"
         ", or analyse it as it is with voxsift analyze --convert"},
        {"16 kHz PCM in an extensible header", "--tag 65534 --fmt-size 40 --sub-format 1 --rate 16000", 4,
         "refused (4): 'NAME' is 16000 Hz mono 16-bit PCM in a WAVE_FORMAT_EXTENSIBLE header, the analysis needs "
         "8000 Hz mono 16-bit PCM; convert it with: sox 'NAME' -r 8000 -c 1 -b 16 -e signed-integer OUT.wav"
         ", or analyse it as it is with voxsift analyze --convert"},
        {"no samples", "--bytes 0", 1, "refused: 'NAME' is 8000 Hz mono 16-bit PCM but holds no samples"},
        {"cut short", "--bytes 83840 --declare 160000", 6,
         "damaged: 'NAME' declares 10.00 s of audio, holds 5.24 s"},
        {"size field near 4 GiB", "--bytes 83840 --declare 4294967280", 6,
         "damaged: 'NAME' declares 268435.46 s of audio, holds 5.24 s"},
        {"not a WAV file", "--layout data", 1,
         "refused: 'NAME' is not a RIFF WAVE file that can be read (a 8000 Hz mono 16-bit PCM WAV file is needed)"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share one file name, so a row's checks must finish before the next row writes its
        // file.
        const std::string path = make_wav(dir, "in.wav", c.options);
        const command_result r = run_command(voxsift() + " check '" + path + "'");
        // Status 6 exists only in the command: for the damaged rows the library call below must
        // return 0.
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        // The tool reads the file once and judges it itself; its codes are the library's.
        EXPECT_EQ(check_wav_file(path.c_str()), c.code == 6 ? 0 : c.code);
        std::string line = c.line;
        // Some lines name the file twice, hence the loop. It searches from the start each time, so
        // it ends only if the path itself does not contain NAME.
        for (std::size_t at; (at = line.find("NAME")) != std::string::npos;) line.replace(at, 4, path);
        EXPECT_EQ(r.out, line + "\n");
    }
}

TEST(voxsift_check, help_lists_every_exit_status)
{
    const command_result r = run_command(voxsift() + " check --help");
    EXPECT_EQ(r.exit_code, 0);
    // Status 3 has no row in the table above; its help line is checked here.
    for (const char* line : {"  0  ok", "  1  not a file", "  2  bits per sample", "  3  more than one channel",
                             "  4  not PCM", "  5  sample rate", "  6  damaged"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

TEST(voxsift_check, a_missing_file_is_refused_with_the_reason)
{
    temp_dir dir;
    // dir.file only supplies a path here; nothing is written to it.
    const command_result r = run_command(voxsift() + " check '" + dir.file("none.wav") + "'");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "refused: '" + dir.file("none.wav") + "' could not be opened (No such file or directory)\n");
    const command_result no_file = run_command(voxsift() + " check");
    // Without an argument just a non-zero status and a mention of the file on standard error are
    // required, leaving the exact wording free.
    EXPECT_NE(no_file.exit_code, 0);
    EXPECT_NE(no_file.err.find("file"), std::string::npos) << no_file.err;
}

}  // namespace
