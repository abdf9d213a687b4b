#include "tools/voxsift/terminal.h"

#include <csignal>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void on_interrupt(int) { g_interrupted = 1; }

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

bool terminal::interrupted() { return g_interrupted != 0; }
