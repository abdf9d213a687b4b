/*
 * Swaps a descriptor for a pipe while the body runs, restores it, then drains the pipe into a
 * string.
 */
#include "tests/support/fd_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

std::string captured_fd_output(int fd, const std::function<void()>& body)
{
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    // Text buffered earlier would otherwise land in the pipe.
    std::fflush(nullptr);
    const int saved = ::dup(fd);
    ::dup2(pipe_fds[1], fd);
    ::close(pipe_fds[1]);
    body();
    std::fflush(nullptr);
    ::dup2(saved, fd);
    ::close(saved);
    std::string out;
    char buffer[4096];
    // Restoring the descriptor closed this function's last write end, so read can reach end of
    // file and return 0.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    return out;
}
