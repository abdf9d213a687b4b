#include <windows.h>

#include <atomic>
#include <cstring>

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

// Points the common library's import of CreateEventW at create_event_or_fail. The
// library's own calls go through that slot; this program's do not.
bool take_over_the_import()
{
    BYTE* const base = reinterpret_cast<BYTE*>(GetModuleHandleA("varnel.native.common.dll"));
    if (base == nullptr) return false;
    const IMAGE_NT_HEADERS* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name != 0;
         ++dll) {
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), "CreateEventW") != 0) continue;
            DWORD protection = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection))
                return false;
            real_create_event = reinterpret_cast<create_event_call>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(&create_event_or_fail);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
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
