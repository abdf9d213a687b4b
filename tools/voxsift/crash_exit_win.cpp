// A crash ends the whole process at once, with the exception's code as its exit code, as a
// signal ends a POSIX process. Left to the system, an unhandled exception first starts
// the crash reporting (Windows Error Reporting, Wine's debugger), which takes a while,
// and the other threads run on meanwhile: a main thread that finishes in that time exits
// 0, and a crashed run looks like a good one. Linked into every program of ours; it takes
// effect when the program's static objects are made, before main.
#include <windows.h>


namespace {

LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

// Without the C library: the heap may be what broke.
char* put_text(char* out, const char* end, const char* text)
{
    while (*text != '\0' && out < end) *out++ = *text++;
    return out;
}

char* put_hex(char* out, const char* end, ULONG_PTR value, int digits)
{
    static const char HEX[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0 && out < end; shift -= 4) *out++ = HEX[(value >> shift) & 0xF];
    return out;
}

const char* file_name_of(HMODULE module, char* path, DWORD size)
{
    const DWORD length = GetModuleFileNameA(module, path, size);
    if (length == 0 || length >= size) return "?";
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    return name;
}

LONG WINAPI end_the_process(EXCEPTION_POINTERS* info)
{
    // A handler installed before ours (the C runtime's signal emulation) goes first.
    if (previous_filter != nullptr) {
        const LONG verdict = previous_filter(info);
        if (verdict != EXCEPTION_CONTINUE_SEARCH) return verdict;
    }
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    const ULONG_PTR address = reinterpret_cast<ULONG_PTR>(record->ExceptionAddress);
    char program[MAX_PATH];
    char module_path[MAX_PATH];
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(record->ExceptionAddress), &module);

    // "<program>: crashed with exception 0xC0000005 at <module>+0x<offset>", which
    // addr2line resolves.
    char line[3 * MAX_PATH];
    const char* const end = line + sizeof line - 2;
    char* out = put_text(line, end, file_name_of(nullptr, program, sizeof program));
    out = put_text(out, end, ": crashed with exception 0x");
    out = put_hex(out, end, record->ExceptionCode, 8);
    out = put_text(out, end, " at ");
    if (module != nullptr) {
        out = put_text(out, end, file_name_of(module, module_path, sizeof module_path));
        out = put_text(out, end, "+0x");
        out = put_hex(out, end, address - reinterpret_cast<ULONG_PTR>(module), 2 * sizeof(void*));
    } else {
        out = put_text(out, end, "0x");
        out = put_hex(out, end, address, 2 * sizeof(void*));
    }
    *out++ = '\r';
    *out++ = '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(out - line), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

struct crash_exit {
    crash_exit() { previous_filter = SetUnhandledExceptionFilter(&end_the_process); }
} installed;

}  // namespace
