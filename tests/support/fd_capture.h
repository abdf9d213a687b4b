#pragma once

#include <functional>
#include <string>

// Runs the body with a pipe in place of the file descriptor (standard output or error)
// and returns what reached it. For small outputs only: the pipe is read afterwards.
std::string captured_fd_output(int fd, const std::function<void()>& body);
