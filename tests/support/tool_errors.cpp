/*
 * Runs each case through the built voxsift and checks its status and both streams. The checks are
 * EXPECTs, so a failing case does not stop the ones after it.
 */
#include "tests/support/tool_errors.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/run_command.h"

void expect_tool_errors(const std::string& command, const std::vector<tool_error_case>& cases)
{
    for (const tool_error_case& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(built_program("voxsift") + " " + command + " " + c.args);
        EXPECT_NE(r.exit_code, 0);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        if (c.ours) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}
