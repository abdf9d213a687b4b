#include "common/system/library_startup.h"

// The lowest priority runs the start before every other initialiser of this library
// and the stop after every other finaliser, so none of them sees the clocks missing.
__attribute__((constructor(101))) static void common_library_load() { common_library_start(); }

__attribute__((destructor(101))) static void common_library_unload() { common_library_stop(); }
