/*
 * Builds an event from pthread primitives: set raises a flag and wakes waiters, wait sleeps until
 * the flag is up or the deadline passes, and the mutex guards the flag throughout. The state
 * exists only between a successful create and close; outside that span os is null and each call
 * fails with EINVAL.
 */
#include "common/threading/event_impl.h"

#include <cerrno>
#include <ctime>

#include <pthread.h>

// A flag under a mutex with a condition variable on the monotonic clock, so that
// moving the wall clock neither stretches nor cuts a timed wait.
struct event_impl::os_event {
    bool auto_reset = false;
    bool signalled = false;
    pthread_mutex_t lock;
    pthread_cond_t changed;
};

namespace {

constexpr std::uint32_t INFINITE_WAIT = 0xFFFFFFFFu;
// What a failed wait returns, as the event's waiters have always logged it.
constexpr unsigned WAIT_FAILED_VALUE = 0xFFFFFFFFu;

}  // namespace

event_impl::event_impl() : os(nullptr) {}

event_impl::~event_impl()
{
    unsigned ignored = 0;
    if (os != nullptr) close(ignored);
}

bool event_impl::create(bool auto_reset, unsigned& error)
{
    os_event* created = new os_event;
    created->auto_reset = auto_reset;
    int result = pthread_mutex_init(&created->lock, nullptr);
    if (result == 0) {
        pthread_condattr_t attributes;
        result = pthread_condattr_init(&attributes);
        if (result == 0) {
            // Must be the clock that wait reads for its deadline, or timed waits would end at the
            // wrong moment.
            result = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
            if (result == 0) result = pthread_cond_init(&created->changed, &attributes);
            pthread_condattr_destroy(&attributes);
        }
        if (result != 0) pthread_mutex_destroy(&created->lock);
    }
    // Whatever was initialised has been undone by now, and os stays null. The pthread calls return
    // their error number directly, so errno is not consulted.
    if (result != 0) {
        delete created;
        error = static_cast<unsigned>(result);
        return false;
    }
    os = created;
    return true;
}

bool event_impl::close(unsigned& error)
{
    if (os == nullptr) {
        error = EINVAL;
        return false;
    }
    // No thread may still be using the event: its lock and condition variable go away here.
    pthread_cond_destroy(&os->changed);
    pthread_mutex_destroy(&os->lock);
    delete os;
    os = nullptr;
    return true;
}

bool event_impl::set(unsigned& error)
{
    if (os == nullptr) {
        error = EINVAL;
        return false;
    }
    pthread_mutex_lock(&os->lock);
    // Raised under the lock, so a waiter cannot miss it between testing the flag and falling
    // asleep. Setting twice before a wait still leaves one signal.
    os->signalled = true;
    // One waiter is enough for automatic reset: it takes the signal with it.
    if (os->auto_reset)
        pthread_cond_signal(&os->changed);
    else
        pthread_cond_broadcast(&os->changed);
    pthread_mutex_unlock(&os->lock);
    return true;
}

bool event_impl::reset(unsigned& error)
{
    if (os == nullptr) {
        error = EINVAL;
        return false;
    }
    pthread_mutex_lock(&os->lock);
    os->signalled = false;
    pthread_mutex_unlock(&os->lock);
    return true;
}

event_impl::e_wait_result event_impl::wait(std::uint32_t milliseconds, unsigned& returned, unsigned& error)
{
    if (os == nullptr) {
        returned = WAIT_FAILED_VALUE;
        error = EINVAL;
        return wait_failed;
    }

    // An absolute deadline, so repeated wake-ups do not lengthen the wait. At 10.7 s, 1500 ms
    // gives 11 s and 1200000000 ns, carried over to 12 s and 200000000 ns; one carry is always
    // enough.
    timespec deadline{};
    if (milliseconds != INFINITE_WAIT) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
        deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }

    pthread_mutex_lock(&os->lock);
    int result = 0;
    // 0 only polls; a spurious wake-up waits on until the deadline.
    while (!os->signalled && milliseconds != 0) {
        if (milliseconds == INFINITE_WAIT)
            result = pthread_cond_wait(&os->changed, &os->lock);
        else
            result = pthread_cond_timedwait(&os->changed, &os->lock, &deadline);
        if (result != 0) break;
    }
    // The flag decides, not result: a set that arrives just as the time runs out still counts as
    // signalled. Automatic reset lowers it under the same lock, so no second waiter takes the same
    // signal.
    const bool signalled = os->signalled;
    if (signalled && os->auto_reset) os->signalled = false;
    pthread_mutex_unlock(&os->lock);

    if (signalled) return wait_signalled;
    if (result != 0 && result != ETIMEDOUT) {
        returned = WAIT_FAILED_VALUE;
        error = static_cast<unsigned>(result);
        return wait_failed;
    }
    return wait_timed_out;
}
