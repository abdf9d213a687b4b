#include "common/log/debug_log.h"

#include <windows.h>

// The line buffer ends with a NUL; the debugger channel takes it as one string.
void debug_log::write_out() { OutputDebugStringA(line_buffer); }
