#include "common/log/debug_log_impl.h"

#include <windows.h>

// The line ends with a NUL; the debugger channel takes it as one string.
void debug_log_impl::output(const char* text, std::size_t) { OutputDebugStringA(text); }
