#include "tools/voxsift/output_file.h"

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

std::FILE* output_file::create_new(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "w+b");
    if (file == nullptr) ::close(fd);
    return file;
}

// SIGXFSZ would end the process with its temporary file left behind; ignored, the write
// fails with EFBIG, which is reported and cleaned up like any other failed write.
void output_file::keep_writes_past_the_size_limit_failing() { signal(SIGXFSZ, SIG_IGN); }

// Ignored, SIGPIPE becomes EPIPE from the write.
void output_file::keep_writes_to_a_closed_pipe_failing() { signal(SIGPIPE, SIG_IGN); }

int output_file::failed_write_error() { return errno != 0 ? errno : EIO; }
