#include "tests/support/run_command.h"

// The command interpreter's exit code comes back as it is.
int exit_code_of(int system_status) { return system_status; }
