#include "tools/voxsift/output_file.h"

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

// A write to a closed pipe fails there already (EPIPE).
void output_file::keep_writes_to_a_closed_pipe_failing() {}
