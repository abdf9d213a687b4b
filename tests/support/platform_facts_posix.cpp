/*
 * Gives the errno value that bind sets on POSIX systems.
 */
#include "tests/support/platform_facts.h"

#include <cerrno>

int address_in_use_error() { return EADDRINUSE; }
