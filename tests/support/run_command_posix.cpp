#include <sys/wait.h>

#include "tests/support/run_command.h"

int exit_code_of_system(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
