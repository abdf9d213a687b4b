/*
 * Runs the built voxsift program and checks the part of its command line that belongs to no single
 * command: version, usage errors and help. Each test joins voxsift() and some arguments into one
 * command string, hands it to run_command and compares the exit code, standard output and standard
 * error. Help and version must exit 0 and print to standard output, while a usage error must exit
 * 2, leave standard output empty and explain itself on standard error. The tests share no state,
 * so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_command.h"

namespace {

std::string voxsift() { return built_program("voxsift"); }

TEST(voxsift_command_line, version_usage_and_unknown_commands)
{
    const command_result version = run_command(voxsift() + " --version");
    EXPECT_EQ(version.exit_code, 0);
    // "voxsift MAJOR.MINOR.PATCH" and the line's end.
    const std::string prefix = "voxsift ";
    // A search from the end limited to position 0 can match only at the start, so this means
    // "begins with". It must stop the test on failure, because substr below throws when the output
    // is shorter than the prefix.
    ASSERT_EQ(version.out.rfind(prefix, 0), 0u) << version.out;
    int dots = 0;
    bool digits = true;
    // Drops the prefix and the last character: "voxsift 1.2.3\n" has 14 characters, and 14 - 8 - 1
    // leaves the 5 of "1.2.3". The dropped character is checked separately below.
    for (char c : version.out.substr(prefix.size(), version.out.size() - prefix.size() - 1)) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') digits = false;
    }
    EXPECT_EQ(dots, 2) << version.out;
    EXPECT_TRUE(digits) << version.out;
    EXPECT_EQ(version.out.back(), '\n');

    // Running without arguments counts as a usage error, so the usage text goes to standard error
    // and a pipe reading the output gets nothing.
    const command_result alone = run_command(voxsift());
    EXPECT_EQ(alone.exit_code, 2);
    EXPECT_EQ(alone.out, "");
    EXPECT_NE(alone.err.find("Usage: voxsift"), std::string::npos) << alone.err;
    for (const char* command : {"analyze", "check", "plot", "wav", "record", "ping"})
        EXPECT_NE(alone.err.find(command), std::string::npos) << command;

    // The global option comes first, yet the message has to name foo, the word standing where a
    // command belongs.
    const command_result unknown = run_command(voxsift() + " --verbose foo");
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_EQ(unknown.err.rfind("voxsift: unknown command 'foo'; the commands are analyze, check, plot, filters, wav, record, listen, ping, send", 0),
              0u)
        << unknown.err;
    // The parser's own complaint must not appear beside the program's message.
    EXPECT_EQ(unknown.err.find("subcommand is required"), std::string::npos);
}

// Whatever the parser refuses exits 2 and says which option; a number that is not one says so.
TEST(voxsift_command_line, usage_errors_exit_2_and_name_the_option)
{
    struct case_ {
        const char* name;
        const char* args;
        // A part of standard error is enough: some cases give the full sentence, others only the
        // option's name.
        const char* says;
    };
    // The test creates none of the files named here; each expected message is about the arguments.
    const case_ cases[] = {
        {"not a number", "analyze --raw - --features abc", "--features: 'abc' is not a whole number (1 to 4096 is needed)"},
        {"out of range", "analyze --raw - --frame-ms 0", "--frame-ms: '0' is not from 1 to 60000"},
        {"negative seconds", "plot a.wav -o a.png --from -3", "--from"},
        {"unknown option", "check a.wav --colour", "--colour"},
        {"missing argument", "record --seconds 3 -o a.wav", "--listen is required"},
        {"not a PNG name", "plot a.wav -o a.jpg",
         "'a.jpg': plot writes PNG images only; give a name ending in .png, or - for standard output"},
        {"unknown format", "analyze a.wav --format xml", "--format"},
        {"analyze without an input", "analyze --features 8",
         "voxsift: give either WAV files or --raw FILE, not both and not neither\n"},
        {"analyze with both inputs", "analyze a.wav --raw b.raw", "not both and not neither"},
        {"help on an unknown command", "help bogus", "voxsift: unknown command 'bogus'"},
        {"listen without an address", "listen --seconds 3", "address is required"},
        {"listen without seconds", "listen 127.0.0.1:0", "--seconds is required"},
        {"a header for a .npy", "analyze a.wav --header -o a.npy",
         "voxsift: --header names the columns of CSV output; a .npy array has none\n"},
        {"filters beyond the range", "filters --features 0", "--features: '0' is not from 1 to 4096"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(voxsift() + " " + c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST(voxsift_command_line, every_command_help_shows_the_global_options)
{
    // The global options have to appear in each command's own help, not just in the help of the
    // tool.
    for (const char* command : {"analyze", "check", "plot", "filters", "wav", "record", "listen", "ping", "send"}) {
        SCOPED_TRACE(command);
        const command_result r = run_command(voxsift() + " " + command + " --help");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_NE(r.out.find("--log-dir DIR"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--verbose"), std::string::npos) << r.out;
        // The library's internal names are no part of what a user reads.
        EXPECT_EQ(r.out.find("save_memory_to_wav"), std::string::npos) << r.out;
    }
}

// help [COMMAND] prints what --help prints.
TEST(voxsift_command_line, help_is_another_way_to_ask_for_help)
{
    struct case_ {
        const char* name;
        const char* args;
        const char* same_as;
    };
    // The last case is compared with a run without --verbose, so that option may change neither
    // the help text nor standard error.
    const case_ cases[] = {
        {"the tool", "help", "--help"},
        {"a command", "help analyze", "analyze --help"},
        {"with a global option before it", "--verbose help record", "record --help"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result alias = run_command(voxsift() + " " + c.args);
        const command_result help = run_command(voxsift() + " " + c.same_as);
        EXPECT_EQ(alias.exit_code, 0);
        EXPECT_EQ(alias.err, "");
        // Without this check, two runs that both printed nothing would pass the comparison below.
        EXPECT_NE(alias.out.find("Usage: voxsift"), std::string::npos) << alias.out;
        EXPECT_EQ(alias.out, help.out);
    }
    // Listed among the commands.
    EXPECT_NE(run_command(voxsift() + " --help").out.find("\n  help "), std::string::npos);
}

}  // namespace
