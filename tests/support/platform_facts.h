#pragma once

// What the tests of the network stand-ins need to know of the platform they run on.

// The error number a bind to an address already taken reports.
int address_in_use_error();
