#pragma once

#include <string>

#include "tests/support/temp_dir.h"

// Runs a shell command line and captures what it printed, for tests of the host tool.
struct command_result {
    int exit_code;
    std::string out;
    std::string err;
};

// Given out_file and err_file, its standard output and error go to those files, which a
// test may read while the command runs on another thread.
command_result run_command(const std::string& command_line, const std::string& standard_input = "",
                           const std::string& out_file = "", const std::string& err_file = "");

// Path of a program built beside the tests (in the build's bin folder).
std::string built_program(const std::string& name);
