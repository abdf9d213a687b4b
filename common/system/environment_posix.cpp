/*
 * Finds the program's file through the /proc/self/exe link and counts the online processors with
 * sysconf.
 */
#include "common/system/environment_impl.h"

#include <cerrno>

#include <unistd.h>

bool environment_impl::read_program_file(char* buffer, std::size_t size, std::size_t& length, unsigned& error)
{
    // A longer name is cut without an error, so a length equal to size may mean a cut name.
    const ssize_t result = ::readlink("/proc/self/exe", buffer, size);
    if (result < 0) {
        error = static_cast<unsigned>(errno);
        return false;
    }
    length = static_cast<std::size_t>(result);
    return true;
}

const char* environment_impl::program_file_call() { return "readlink"; }

std::uint32_t environment_impl::processor_count()
{
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<std::uint32_t>(count) : 0;
}
