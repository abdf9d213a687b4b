#pragma once

#include <string>

#include "tests/support/temp_dir.h"

// Runs a shell command line and captures what it printed, for tests of the host tool.
struct command_result {
    int exit_code;
    std::string out;
    std::string err;
};

command_result run_command(const std::string& command_line, const std::string& standard_input = "");

// Path of a program built beside the tests (in the build's bin folder).
std::string built_program(const std::string& name);
