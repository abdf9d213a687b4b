/*
 * Builds the path under VARNEL_BINARY_DIR, which must be defined when this is compiled.
 */
#include "tests/support/run_command.h"

std::string built_program(const std::string& name) { return std::string(VARNEL_BINARY_DIR) + "/bin/" + name; }
