/*
 * Checks the POSIX debug_log through the process's real standard error descriptor. One test pins
 * the exact bytes by fixing the clock and computing the thread id field; the other puts a broken
 * pipe in the descriptor's place and looks for side effects on errno and on signals.
 */
#include "common/log/debug_log.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <string>

#include "common/threading/thread.h"
#include "tests/support/fd_capture.h"
#include "tests/support/fixed_clock.h"

namespace {

TEST(debug_log_posix, writes_the_exact_lines_to_standard_error)
{
    fixed_clock clock(make_date_time(2026, 3, 7, 13, 5, 9, 42));
    char field[32];
    std::snprintf(field, sizeof field, "  0x%08x   ", thread::current_get_tid());
    const std::string head = std::string("13:05:09.042") + field;
    std::string out;
    const std::string err = captured_fd_output(STDERR_FILENO, [&] {
        // The captures are nested so that one run of the log yields both streams: the inner takes
        // standard output, the outer standard error.
        out = captured_fd_output(STDOUT_FILENO, [] {
            debug_log log;
            log.write("x");
            log.warning("w %d", 1);
            log.error("e %s", "two");
        });
    });
    EXPECT_EQ(err, head + "x\r\n" + head + "WARNING   w 1\r\n" + head + "ERROR   e two\r\n");
    EXPECT_EQ(out, "");
}

TEST(debug_log_posix, a_closed_channel_loses_lines_without_killing_the_process)
{
    // A pipe whose reader is gone raises SIGPIPE on write, which would end the process.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    ::close(pipe_fds[0]);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[1]);
    sigset_t mask_before, mask_after, pending;
    // With a null set this call only reads the current mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask_before);
    // An arbitrary marker value that shows whether logging disturbs the caller's errno.
    errno = 1234;
    {
        debug_log log;
        log.write("nowhere");
        log.error("nowhere %d", 2);
    }
    // Read first, before the calls below can change errno.
    const int errno_after = errno;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
    sigemptyset(&pending);
    sigpending(&pending);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(errno_after, 1234);
    EXPECT_EQ(sigismember(&mask_after, SIGPIPE), sigismember(&mask_before, SIGPIPE));
    // A SIGPIPE that was blocked but left pending would strike later, once unblocked.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

}  // namespace
