#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <stdexcept>

#include "tests/support/fd_capture.h"

// The C runtime's descriptors: a pipe large enough for what a test body prints.
std::string captured_fd_output(int fd, const std::function<void()>& body)
{
    int pipe_fds[2];
    if (::_pipe(pipe_fds, 1 << 20, _O_BINARY) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const int saved = ::_dup(fd);
    ::_dup2(pipe_fds[1], fd);
    ::_close(pipe_fds[1]);
    body();
    std::fflush(nullptr);
    ::_dup2(saved, fd);
    ::_close(saved);
    std::string out;
    char buffer[4096];
    for (int n; (n = ::_read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    ::_close(pipe_fds[0]);
    return out;
}
