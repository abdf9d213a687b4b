#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/bad_input.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"

namespace {

// Inputs that are no audio at all: every command names the file and the reason and
// exits 1, never aborting.
TEST(voxsift_input, every_command_refuses_what_is_not_a_readable_file)
{
    temp_dir dir;
    std::filesystem::create_directory(dir.file("folder"));
    write_file_bytes(dir.file("empty"), {});
    struct case_ {
        const char* name;
        std::string path;
        const char* reason;
    };
    const case_ cases[] = {
        {"directory", dir.file("folder"), "is a directory"},
        {"missing", dir.file("none.wav"), "could not be opened (No such file or directory)"},
        {"empty", dir.file("empty"), "is empty"},
        // An argument with a leading slash is a path on every platform, never a Windows-style option.
        {"missing, from the root", "/no/such/voxsift-input.wav", "could not be opened (No such file or directory)"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        expect_every_command_refuses(dir, c.path, c.reason);
    }
}

// Too short to be analysed or no WAV file: the commands that need audio say why; wav
// wraps any bytes and is not among them.
TEST(voxsift_input, short_inputs_name_the_file_and_what_is_missing)
{
    temp_dir dir;
    write_file_bytes(dir.file("short.raw"), byte_ramp(320));
    write_file_bytes(dir.file("one.raw"), byte_ramp(1));
    struct case_ {
        const char* name;
        std::string args;
        std::string says;
    };
    const case_ cases[] = {
        {"one frame exactly", "analyze --raw '" + dir.file("short.raw") + "'",
         "voxsift: '" + dir.file("short.raw") +
             "' holds 320 bytes, too short for one 20 ms frame (more than 320 bytes are needed)\n"},
        {"one byte as WAV", "analyze '" + dir.file("one.raw") + "'",
         "voxsift: refused: '" + dir.file("one.raw") +
             "' is not a RIFF WAVE file that can be read (a 8000 Hz mono 16-bit PCM WAV file is needed)\n"},
        {"standard input empty", "analyze --raw -", "voxsift: standard input is empty\n"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(built_program("voxsift") + " " + c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.says);
    }
}

}  // namespace
