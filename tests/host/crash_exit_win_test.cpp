#include <gtest/gtest.h>

#include <windows.h>

#include "tests/support/run_command.h"

namespace {

// A crash on any thread ends our programs at once with the exception's code, as a signal
// does on POSIX; left to the system's crash reporting, the main thread would run on and
// end the process with 0 meanwhile.
TEST(crash_exit, a_crash_on_a_worker_thread_ends_the_program_with_its_code)
{
    const command_result r = run_command(built_program("crash_on_worker.exe"));
    EXPECT_EQ(static_cast<DWORD>(r.exit_code), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) << r.err;
    EXPECT_NE(r.err.find("crash_on_worker.exe: crashed with exception 0xC0000005 at crash_on_worker.exe+0x"),
              std::string::npos)
        << r.err;
}

}  // namespace
