/*
 * Runs scripts through run_command, with the script path quoted and the arguments left for the
 * shell to split.
 */
#include "tests/support/python_fixtures.h"

bool python_fixtures_available() { return true; }

command_result run_python_fixture(const std::string& script, const std::string& arguments)
{
    return run_command("python3 '" + script + "' " + arguments);
}
