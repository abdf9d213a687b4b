/*
 * Checks on Windows that file_stream refuses a device and a named pipe through each of its
 * openers.
 */
#include "common/io/file_stream.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <string>

#include "tests/common/io/file_stream_openers.h"
#include "tests/support/temp_dir.h"

namespace {

// Nothing but a file on disk is opened: devices and pipes are refused at once.
TEST(file_stream_win, devices_and_pipes_are_refused)
{
    temp_dir dir;
    const std::string pipe_name = "\\\\.\\pipe\\varnel-file-stream-" + std::to_string(GetCurrentProcessId());
    // The server end exists throughout the check, so the refusal cannot come from a missing pipe.
    // The process id in the name keeps parallel runs apart.
    const HANDLE server = CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                           PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << "CreateNamedPipeA failed, error " << GetLastError();
    const refused_path cases[] = {{"null device", "NUL"}, {"named pipe", pipe_name}};
    expect_every_open_refuses(cases, std::size(cases), dir);
    CloseHandle(server);
}

}  // namespace
