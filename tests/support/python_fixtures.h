#pragma once

#include <string>

#include "tests/support/run_command.h"

// The Python scripts under tests/ that make foreign files, where this platform can run them
// (not under Wine). Tests that need them skip elsewhere.
bool python_fixtures_available();
// Runs "python3 <script> <arguments>"; exit code -1 where Python is not available.
command_result run_python_fixture(const std::string& script, const std::string& arguments);

#define SKIP_WITHOUT_PYTHON_FIXTURES()                                                          \
    do {                                                                                         \
        if (!python_fixtures_available()) GTEST_SKIP() << "needs python3 to make its files";    \
    } while (false)
