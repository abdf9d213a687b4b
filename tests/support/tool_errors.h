#pragma once

#include <string>
#include <vector>

// A failing run of one voxsift command: its arguments, a text the message must hold,
// and whether the message is our own one sentence rather than the option parser's usage text.
struct tool_error_case {
    const char* name;
    std::string args;
    std::string mentions;
    bool ours;
};

// Runs `voxsift COMMAND ARGS` for each case: non-zero status, nothing on standard
// output, the text on standard error.
void expect_tool_errors(const std::string& command, const std::vector<tool_error_case>& cases);
