#include "tests/support/run_command.h"

// The command interpreter's exit code comes back as it is.
int exit_code_of_system(int status) { return status; }
