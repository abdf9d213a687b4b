#include "tools/voxsift/output_file.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

std::FILE* output_file::create_new(const std::string& path)
{
    const int fd = _open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = _fdopen(fd, "w+b");
    if (file == nullptr) _close(fd);
    return file;
}

// Windows has no file size limit that ends a process.
void output_file::keep_writes_past_the_size_limit_failing() {}

// A write to a closed pipe fails there already.
void output_file::keep_writes_to_a_closed_pipe_failing() {}

// The C runtime gives EINVAL for a pipe whose reader has gone; the system's own code tells
// it apart (ERROR_NO_DATA from a pipe of Windows, ERROR_PIPE_NOT_CONNECTED from one Wine
// passes on).
int output_file::failed_write_error()
{
    const unsigned long code = _doserrno;
    if (code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_BROKEN_PIPE) return EPIPE;
    return errno != 0 ? errno : EIO;
}
