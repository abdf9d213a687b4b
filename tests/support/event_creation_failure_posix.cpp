#include "tests/support/event_creation_failure.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>

namespace {
std::atomic<int> failing_setclock_error{0};
}

// This program's own definition takes the library's call.
// Visible, so that the library binds to it rather than to the C library.
extern "C" __attribute__((visibility("default"))) int pthread_condattr_setclock(pthread_condattr_t* attributes, clockid_t clock)
{
    const int error = failing_setclock_error.load();
    if (error != 0) return error;
    using real_t = int (*)(pthread_condattr_t*, clockid_t);
    static const real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "pthread_condattr_setclock"));
    return real(attributes, clock);
}

void fail_event_creation(int error) { failing_setclock_error = error; }

int creation_error() { return ENOMEM; }

int broken_event_error() { return EINVAL; }
