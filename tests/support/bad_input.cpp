/*
 * Builds one command line for each voxsift command in a table, runs it on the bad path and checks
 * exit status, output streams and leftover files. The rows share the same two output paths, so
 * both are checked after each command and not just after the one that would write them.
 */
#include "tests/support/bad_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/run_command.h"

void expect_every_command_refuses(const temp_dir& dir, const std::string& path, const std::string& reason)
{
    const std::string png = dir.file("out.png"), wav = dir.file("out.wav");
    struct case_ {
        const char* name;
        std::string args;
        bool verdict_on_stdout;  // check prints its verdict, refusals included
    };
    const case_ cases[] = {
        {"analyze", "analyze '" + path + "'", false},
        {"analyze --raw", "analyze --raw '" + path + "'", false},
        {"check", "check '" + path + "'", true},
        {"plot", "plot '" + path + "' -o '" + png + "'", false},
        {"wav", "wav --raw '" + path + "' -o '" + wav + "'", false},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(built_program("voxsift") + " " + c.args);
        EXPECT_EQ(r.exit_code, 1);
        // The verdict flag swaps the roles of the two streams: one must carry the message and the
        // other must stay empty.
        const std::string& said = c.verdict_on_stdout ? r.out : r.err;
        const std::string& quiet = c.verdict_on_stdout ? r.err : r.out;
        EXPECT_EQ(quiet, "");
        // Counting newlines also requires that the single line is ended by one.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("'" + path + "'"), std::string::npos) << said;
        EXPECT_NE(said.find(reason), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(png));
        EXPECT_FALSE(std::filesystem::exists(wav));
    }
}
