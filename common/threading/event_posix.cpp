#include "common/threading/event.h"

#include <cerrno>
#include <ctime>

#include <pthread.h>

#include "common/log/log_guard.h"

namespace {

// The code a failed wait returns, as the event's waiters have always logged it.
constexpr unsigned WAIT_FAILED_VALUE = 0xFFFFFFFFu;

void report_wait_failure(int error)
{
    if (i_log* log = general_log())
        log->error("event.wait -- WaitForSingleObject() failed. returned value = %u. error = %u.", WAIT_FAILED_VALUE,
                   static_cast<unsigned>(error));
}

}  // namespace

// A flag under a mutex with a condition variable on the monotonic clock, so that
// moving the wall clock neither stretches nor cuts a timed wait.
class event_impl {
public:
    explicit event_impl(bool auto_reset) : auto_reset(auto_reset)
    {
        int result = pthread_mutex_init(&lock, nullptr);
        if (result == 0) {
            pthread_condattr_t attributes;
            result = pthread_condattr_init(&attributes);
            if (result == 0) {
                result = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
                if (result == 0) result = pthread_cond_init(&changed, &attributes);
                pthread_condattr_destroy(&attributes);
            }
            if (result != 0) pthread_mutex_destroy(&lock);
        }
        valid = result == 0;
        creation_error = result;
    }

    virtual ~event_impl()
    {
        if (!valid) return;
        pthread_cond_destroy(&changed);
        pthread_mutex_destroy(&lock);
    }

    // False when the wait failed (after reporting it).
    bool wait_untimed()
    {
        if (!valid) {
            report_wait_failure(EINVAL);
            return false;
        }
        pthread_mutex_lock(&lock);
        while (!signalled) {
            const int result = pthread_cond_wait(&changed, &lock);
            if (result != 0) {
                pthread_mutex_unlock(&lock);
                report_wait_failure(result);
                return false;
            }
        }
        if (auto_reset) signalled = false;
        pthread_mutex_unlock(&lock);
        return true;
    }

    const bool auto_reset;
    bool valid = false;  // false when creation failed: every use then fails and reports
    int creation_error = 0;
    bool signalled = false;
    pthread_mutex_t lock;
    pthread_cond_t changed;
};

event::event(bool auto_reset) : impl(new event_impl(auto_reset))
{
    if (!impl->valid) {
        if (i_log* log = general_log())
            log->error("event.event -- CreateEvent() failed. error = %u.", static_cast<unsigned>(impl->creation_error));
    }
}

event::~event()
{
    if (!impl->valid) {
        if (i_log* log = general_log())
            log->error("event.~event -- CloseHandle() failed. error = %u.", static_cast<unsigned>(EINVAL));
    }
    delete impl;
}

void event::set()
{
    if (!impl->valid) {
        if (i_log* log = general_log())
            log->error("event.set -- SetEvent() failed. error = %u.", static_cast<unsigned>(EINVAL));
        return;
    }
    pthread_mutex_lock(&impl->lock);
    impl->signalled = true;
    // One waiter is enough for automatic reset: it takes the signal with it.
    if (impl->auto_reset)
        pthread_cond_signal(&impl->changed);
    else
        pthread_cond_broadcast(&impl->changed);
    pthread_mutex_unlock(&impl->lock);
}

void event::reset()
{
    if (!impl->valid) {
        if (i_log* log = general_log())
            log->error("event.reset -- ResetEvent() failed. error = %u.", static_cast<unsigned>(EINVAL));
        return;
    }
    pthread_mutex_lock(&impl->lock);
    impl->signalled = false;
    pthread_mutex_unlock(&impl->lock);
}

void event::wait() { impl->wait_untimed(); }

bool event::wait(std::uint32_t milliseconds)
{
    if (milliseconds == INFINITE_WAIT) return impl->wait_untimed();
    if (!impl->valid) {
        report_wait_failure(EINVAL);
        return false;
    }

    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }

    pthread_mutex_lock(&impl->lock);
    int result = 0;
    // 0 only polls; a spurious wake-up waits on until the deadline.
    while (!impl->signalled && milliseconds != 0) {
        result = pthread_cond_timedwait(&impl->changed, &impl->lock, &deadline);
        if (result != 0) break;
    }
    const bool signalled = impl->signalled;
    if (signalled && impl->auto_reset) impl->signalled = false;
    pthread_mutex_unlock(&impl->lock);

    if (!signalled && result != 0 && result != ETIMEDOUT) report_wait_failure(result);
    return signalled;
}
