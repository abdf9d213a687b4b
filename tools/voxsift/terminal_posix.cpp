#include "tools/voxsift/terminal.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

// Read by the threads of an analysis while the handler may set it.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a lock-free flag is safe in a signal handler");

extern "C" void on_interrupt(int) { g_interrupted = true; }

}  // namespace

bool terminal::stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

bool terminal::stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

void terminal::catch_interrupt()
{
    struct sigaction action = {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESETHAND: a second Ctrl-C while the file is saved must not cut it short.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool terminal::interrupted() { return g_interrupted; }
