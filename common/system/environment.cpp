#include "common/system/environment.h"

#include "common/log/log_guard.h"
#include "common/system/environment_impl.h"
#include "common/system/path.h"

std::string environment::get_application_startup_path()
{
    char buffer[4096];
    std::size_t length = 0;
    unsigned error = 0;
    // The main program's file, not this library's.
    if (!environment_impl::read_program_file(buffer, sizeof buffer, length, error)) {
        if (i_log* log = general_log())
            log->error("environment.get_application_startup_path -- %s() failed. error = %u.",
                       environment_impl::program_file_call(), error);
        return std::string();
    }
    // A full buffer may hold a cut name.
    const std::string file(buffer, length < sizeof buffer ? length : sizeof buffer - 1);
    const std::string::size_type last = file.rfind(path::SEPARATOR);
    if (last == std::string::npos) return file;
    // An executable in the root directory keeps the root.
    return file.substr(0, last == 0 ? 1 : last);
}

std::uint32_t environment::get_processors_count()
{
    const std::uint32_t count = environment_impl::processor_count();
    return count > 0 ? count : 1;
}
