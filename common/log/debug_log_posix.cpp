#include "common/log/debug_log_impl.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Standard error may be a pipe whose reader has gone; a log line must not kill the
// host with SIGPIPE. The signal is held off for this thread and, if the write raised
// it, taken back before the old mask returns.
class sigpipe_held {
public:
    sigpipe_held()
    {
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        was_pending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        held = pthread_sigmask(SIG_BLOCK, &pipe_only, &saved) == 0;
    }
    ~sigpipe_held()
    {
        if (!held) return;
        if (broken && !was_pending) {
            const timespec no_wait{0, 0};
            while (sigtimedwait(&pipe_only, nullptr, &no_wait) == -1 && errno == EINTR) {}
        }
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
    sigpipe_held(const sigpipe_held&) = delete;
    sigpipe_held& operator=(const sigpipe_held&) = delete;

    bool broken = false;

private:
    sigset_t pipe_only;
    sigset_t saved;
    bool was_pending = false;
    bool held = false;
};

}  // namespace

// On POSIX the debugger's channel is standard error: one write per line, so lines of
// others sharing it do not split ours.
void debug_log_impl::output(const char* text, std::size_t length)
{
    const int saved_errno = errno;
    sigpipe_held guard;
    std::size_t left = length;
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            guard.broken = errno == EPIPE;
            break;  // a closed or broken channel loses the line, as with no debugger listening
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
    errno = saved_errno;
}
