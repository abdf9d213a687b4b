#pragma once

#include <functional>
#include <string>

// The standard descriptors, numbered alike on every platform's C runtime.
constexpr int STANDARD_OUTPUT_FD = 1;
constexpr int STANDARD_ERROR_FD = 2;

// Runs the body with a pipe in place of the file descriptor (standard output or error)
// and returns what reached it. For small outputs only: the pipe is read afterwards.
std::string captured_fd_output(int fd, const std::function<void()>& body);
