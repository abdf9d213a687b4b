#include "tools/voxsift/terminal.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<bool> g_interrupted{false};

// Runs on a thread of its own that the console starts; TRUE keeps the process alive so
// the recording can end and be saved.
BOOL WINAPI on_console_event(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    g_interrupted = true;
    return TRUE;
}

// A redirected handle is a file or a pipe; only a console answers GetConsoleMode.
bool is_console(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool terminal::stderr_is_terminal() { return is_console(STD_ERROR_HANDLE); }

bool terminal::stdout_is_terminal() { return is_console(STD_OUTPUT_HANDLE); }

void terminal::catch_interrupt() { SetConsoleCtrlHandler(on_console_event, TRUE); }

bool terminal::interrupted() { return g_interrupted; }
