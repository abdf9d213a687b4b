#include "tests/support/run_command.h"

#include <sys/wait.h>

int exit_code_of(int system_status) { return WIFEXITED(system_status) ? WEXITSTATUS(system_status) : -1; }
