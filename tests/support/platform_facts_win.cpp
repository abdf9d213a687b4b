/*
 * Gives the Winsock code, which differs from the C runtime's EADDRINUSE.
 */
#include "tests/support/platform_facts.h"

#include <winsock2.h>

int address_in_use_error() { return WSAEADDRINUSE; }
