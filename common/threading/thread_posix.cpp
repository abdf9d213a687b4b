#include "common/threading/thread.h"

#include <cerrno>
#include <ctime>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/log/log_guard.h"
#include "common/threading/i_runnable.h"

namespace {

// What one started thread and the object that started it share. The thread is
// detached, so nothing has to be joined to free it; the state is freed by whichever
// of the two lets go last, so the object may die before the thread and vice versa.
struct thread_state {
    thread_state(i_runnable* runnable, void (*proc)(void*), void* proc_arg)
        : runnable(runnable), proc(proc), proc_arg(proc_arg)
    {
        pthread_mutex_init(&lock, nullptr);
        pthread_cond_init(&changed, nullptr);
    }
    ~thread_state()
    {
        pthread_cond_destroy(&changed);
        pthread_mutex_destroy(&lock);
    }

    void release()
    {
        pthread_mutex_lock(&lock);
        const bool last = --references == 0;
        pthread_mutex_unlock(&lock);
        if (last) delete this;
    }

    // The target, copied at start, so the entry never reads the thread object.
    i_runnable* const runnable;
    void (*const proc)(void*);
    void* const proc_arg;

    pthread_mutex_t lock;
    pthread_cond_t changed;
    int references = 2;
    std::uint32_t tid = 0;  // kernel id, published by the new thread before it runs the target
    bool recorded = false;  // start has stored the thread in its object and touches it no more
    bool finished = false;  // the target has returned
};

void* thread_entry(void* parameter)
{
    thread_state* state = static_cast<thread_state*>(parameter);
    const std::uint32_t tid = thread::current_get_tid();
    pthread_mutex_lock(&state->lock);
    state->tid = tid;
    pthread_cond_broadcast(&state->changed);
    // The target may use or delete the thread object, so it waits until start is done with it.
    while (!state->recorded) pthread_cond_wait(&state->changed, &state->lock);
    pthread_mutex_unlock(&state->lock);

    if (state->runnable != nullptr)
        state->runnable->thread_run();
    else if (state->proc != nullptr)
        state->proc(state->proc_arg);

    pthread_mutex_lock(&state->lock);
    state->finished = true;
    pthread_cond_broadcast(&state->changed);
    pthread_mutex_unlock(&state->lock);
    state->release();
    return nullptr;
}

// Per-thread nice values, strongest last; a higher priority is never a weaker nice.
int nice_of(e_thread_priority priority)
{
    switch (priority) {
    case priority_lowest: return 10;
    case priority_below_normal: return 5;
    case priority_normal: return 0;
    case priority_above_normal: return -5;
    case priority_highest: return -10;
    case priority_time_critical: return -20;
    }
    return 0;
}

}  // namespace

class thread_impl {
public:
    thread_impl() = default;
    virtual ~thread_impl()
    {
        if (state != nullptr) state->release();
    }

    thread_state* state = nullptr;  // the thread last started; null before and when creation failed
    std::uint32_t tid = 0;
    i_runnable* runnable = nullptr;
    void (*proc)(void*) = nullptr;
    void* proc_arg = nullptr;
};

thread::thread() : impl(new thread_impl) {}

thread::~thread() { delete impl; }

void thread::start(void (*proc)(void*), void* arg)
{
    if (is_running()) return;
    impl->runnable = nullptr;
    impl->proc = proc;
    impl->proc_arg = arg;
    create_thread();
}

void thread::start(i_runnable* runnable)
{
    if (is_running()) return;
    impl->runnable = runnable;
    impl->proc = nullptr;
    impl->proc_arg = nullptr;
    create_thread();
}

void thread::create_thread()
{
    if (impl->state != nullptr) {
        impl->state->release();
        impl->state = nullptr;
    }
    impl->tid = 0;

    thread_state* state = new thread_state(impl->runnable, impl->proc, impl->proc_arg);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    const int result = pthread_create(&handle, &attributes, thread_entry, state);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete state;
        if (i_log* log = general_log())
            log->error("thread.create_thread -- CreateThread() failed. error = %u.", static_cast<unsigned>(result));
        return;
    }

    // The kernel id is only known on the new thread; wait for it so that get_tid and
    // priorities work as soon as start returns. Once recorded is set, this object may
    // already be gone: nothing below may touch impl or state.
    pthread_mutex_lock(&state->lock);
    while (state->tid == 0) pthread_cond_wait(&state->changed, &state->lock);
    impl->tid = state->tid;
    impl->state = state;
    state->recorded = true;
    pthread_cond_broadcast(&state->changed);
    pthread_mutex_unlock(&state->lock);
}

void thread::join()
{
    thread_state* state = impl->state;
    if (state == nullptr) return;
    if (impl->tid == current_get_tid()) {
        // Waiting for our own end would never return.
        if (i_log* log = general_log())
            log->error("thread.join -- WaitForSingleObject() failed. error = %u.", static_cast<unsigned>(EDEADLK));
        return;
    }
    pthread_mutex_lock(&state->lock);
    while (!state->finished) pthread_cond_wait(&state->changed, &state->lock);
    pthread_mutex_unlock(&state->lock);
}

bool thread::is_running()
{
    thread_state* state = impl->state;
    if (state == nullptr) return false;
    pthread_mutex_lock(&state->lock);
    const bool running = !state->finished;
    pthread_mutex_unlock(&state->lock);
    return running;
}

std::uint32_t thread::get_tid() const { return impl->tid; }

void thread::set_thread_priority(e_thread_priority priority)
{
    thread_state* state = impl->state;
    if (state == nullptr) return;
    // Holding the lock keeps the thread from passing its end, so the kernel id cannot
    // have been handed to another thread meanwhile.
    pthread_mutex_lock(&state->lock);
    if (!state->finished && setpriority(PRIO_PROCESS, state->tid, nice_of(priority)) != 0) {
        const int error = errno;
        if (i_log* log = general_log())
            log->error("thread.set_thread_priority -- SetThreadPriority() failed. error = %u.",
                       static_cast<unsigned>(error));
    }
    pthread_mutex_unlock(&state->lock);
}

void thread::set_current_thread_priority(e_thread_priority priority)
{
    if (setpriority(PRIO_PROCESS, current_get_tid(), nice_of(priority)) != 0) {
        const int error = errno;
        if (i_log* log = general_log())
            log->error("thread.set_current_thread_priority -- SetThreadPriority() failed. error = %u.",
                       static_cast<unsigned>(error));
    }
}

void thread::sleep(std::uint32_t milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal handler may cut the sleep short; sleep the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void thread::yield() { sched_yield(); }

std::uint32_t thread::current_get_tid() { return static_cast<std::uint32_t>(syscall(SYS_gettid)); }
