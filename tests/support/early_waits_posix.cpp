#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <ctime>

#include "tests/support/early_waits_state.h"

namespace {

using timed_wait_call = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);

timed_wait_call real_timed_wait()
{
    static const timed_wait_call real = reinterpret_cast<timed_wait_call>(dlsym(RTLD_NEXT, "pthread_cond_timedwait"));
    return real;
}

// Half of what is left before the deadline, on the monotonic clock the events wait on.
timespec half_way_to(const timespec& deadline)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left_ns = (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
    const long long until_ns = now.tv_nsec + (left_ns > 0 ? left_ns / 2 : 0);
    return timespec{static_cast<time_t>(now.tv_sec + until_ns / 1000000000LL),
                    static_cast<long>(until_ns % 1000000000LL)};
}

}  // namespace

// This program's own definition takes the library's call, as the one of
// event_creation_failure does; it hands every wait not armed to the next definition.
extern "C" __attribute__((visibility("default"))) int pthread_cond_timedwait(pthread_cond_t* condition,
                                                                             pthread_mutex_t* lock,
                                                                             const timespec* deadline)
{
    early_wait_state& state = early_wait_state::of_this_thread();
    if (state.left <= 0) return real_timed_wait()(condition, lock, deadline);
    --state.left;
    if (state.how == e_early_wait::at_once) return ETIMEDOUT;
    const timespec half_way = half_way_to(*deadline);
    return real_timed_wait()(condition, lock, &half_way);
}

bool take_over_timed_waits() { return real_timed_wait() != nullptr; }
