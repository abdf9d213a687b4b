#pragma once

// What the tests of the network stand-ins need to know of the platform they run on.

// The error number a bind to an address already taken reports.
int address_in_use_error();

// Whether an exception thrown in one module can be caught in another. Not with each DLL
// carrying its own copy of MinGW's unwinder (the runtime is linked in statically).
bool exceptions_cross_libraries();
