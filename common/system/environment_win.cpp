/*
 * Asks Windows for the program's file name and the processor count.
 */
#include "common/system/environment_impl.h"

#include <windows.h>

bool environment_impl::read_program_file(char* buffer, std::size_t size, std::size_t& length, unsigned& error)
{
    // The main program's module, not this library's.
    const DWORD result = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
    // Zero means failure; the error number is read at once, before another call can replace it.
    if (result == 0) {
        error = GetLastError();
        return false;
    }
    // A name that does not fit is cut and size is returned.
    length = result;
    return true;
}

const char* environment_impl::program_file_call() { return "GetModuleFileNameA"; }

std::uint32_t environment_impl::processor_count()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}
