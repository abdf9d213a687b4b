#include <windows.h>

#include "tests/support/dll_import.h"
#include "tests/support/early_waits_state.h"

namespace {

using wait_call = DWORD(WINAPI*)(HANDLE, DWORD);

wait_call real_wait = nullptr;

DWORD WINAPI wait_or_end_early(HANDLE handle, DWORD milliseconds)
{
    early_wait_state& state = early_wait_state::of_this_thread();
    if (state.left <= 0 || milliseconds == 0 || milliseconds == INFINITE) return real_wait(handle, milliseconds);
    --state.left;
    // A poll returns at once and still sees a set event.
    return real_wait(handle, state.how == e_early_wait::at_once ? 0 : milliseconds / 2);
}

}  // namespace

// The common library's own waits go through its import slot; this program's do not.
bool take_over_timed_waits()
{
    real_wait = reinterpret_cast<wait_call>(
        replace_dll_import("varnel.native.common.dll", "WaitForSingleObject", reinterpret_cast<void*>(&wait_or_end_early)));
    return real_wait != nullptr;
}
