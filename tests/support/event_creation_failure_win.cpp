#include <windows.h>

#include <atomic>

#include "tests/support/dll_import.h"
#include "tests/support/event_creation_failure.h"

namespace {

using create_event_call = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCWSTR);

std::atomic<DWORD> failing_error{0};
create_event_call real_create_event = nullptr;

HANDLE WINAPI create_event_or_fail(LPSECURITY_ATTRIBUTES security, BOOL manual, BOOL initial, LPCWSTR name)
{
    const DWORD error = failing_error.load();
    if (error != 0) {
        SetLastError(error);
        return nullptr;
    }
    return real_create_event(security, manual, initial, name);
}

// The common library's own calls go through its import slot; this program's do not.
bool take_over_the_import()
{
    real_create_event = reinterpret_cast<create_event_call>(replace_dll_import(
        "varnel.native.common.dll", "CreateEventW", reinterpret_cast<void*>(&create_event_or_fail)));
    return real_create_event != nullptr;
}

}  // namespace

// Where the import cannot be taken over, creation goes on succeeding and the tests that
// expect the failure fail.
void fail_event_creation(int error)
{
    static const bool taken = take_over_the_import();
    if (taken) failing_error = static_cast<DWORD>(error);
}

int creation_error() { return ERROR_NOT_ENOUGH_MEMORY; }

int broken_event_error() { return ERROR_INVALID_HANDLE; }
