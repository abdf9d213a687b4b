/*
 * Reports the scripts as unavailable and answers each run with a failed result, starting nothing.
 */
#include "tests/support/python_fixtures.h"

// Wine runs no python3.
bool python_fixtures_available() { return false; }

command_result run_python_fixture(const std::string&, const std::string&)
{
    return command_result{-1, "", "python3 is not available on this platform"};
}
