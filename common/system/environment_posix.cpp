#include "common/system/environment.h"

#include <unistd.h>

#include <cerrno>

#include "common/log/log_guard.h"
#include "common/system/path.h"

std::string environment::get_application_startup_path()
{
    char buffer[4096];
    // The main program's file, not this library's.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length < 0) {
        const unsigned code = static_cast<unsigned>(errno);
        if (i_log* log = general_log())
            log->error("environment.get_application_startup_path -- readlink() failed. error = %u.", code);
        return std::string();
    }
    // readlink does not terminate; a full buffer may hold a cut name.
    const std::string file(buffer, static_cast<std::size_t>(length) < sizeof buffer ? static_cast<std::size_t>(length)
                                                                                     : sizeof buffer - 1);
    const std::string::size_type last = file.rfind(path::SEPARATOR);
    if (last == std::string::npos) return file;
    // An executable in the root directory keeps the root.
    return file.substr(0, last == 0 ? 1 : last);
}

std::uint32_t environment::get_processors_count()
{
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<std::uint32_t>(count) : 1;
}
