#include "common/threading/thread_impl.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

struct thread_impl::os_thread {
    pthread_t handle;
    std::atomic<bool> joined{false};
};

namespace {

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

bool set_nice(std::uint32_t tid, e_thread_priority priority, unsigned& error)
{
    if (setpriority(PRIO_PROCESS, tid, nice_of(priority)) != 0) {
        error = static_cast<unsigned>(errno);
        return false;
    }
    return true;
}

struct start_block {
    void (*entry)(void*);
    void* arg;
};

void* posix_entry(void* parameter)
{
    const start_block block = *static_cast<start_block*>(parameter);
    delete static_cast<start_block*>(parameter);
    block.entry(block.arg);
    return nullptr;
}

}  // namespace

thread_impl::thread_impl() : os(nullptr) {}

thread_impl::~thread_impl() { let_go(); }

// The kernel id of a new thread is only known on that thread.
bool thread_impl::create(void (*entry)(void*), void* arg, std::uint32_t& tid, unsigned& error)
{
    tid = 0;
    start_block* block = new start_block{entry, arg};
    pthread_t handle;
    const int result = pthread_create(&handle, nullptr, posix_entry, block);
    if (result != 0) {
        delete block;
        error = static_cast<unsigned>(result);
        return false;
    }
    os = new os_thread;
    os->handle = handle;
    return true;
}

bool thread_impl::has_handle() const { return os != nullptr; }

bool thread_impl::wait_for_end(unsigned& error)
{
    if (os == nullptr || os->joined.load()) return true;
    const int result = pthread_join(os->handle, nullptr);
    if (result != 0) {
        error = static_cast<unsigned>(result);
        return false;
    }
    os->joined.store(true);
    return true;
}

void thread_impl::let_go()
{
    if (os == nullptr) return;
    if (!os->joined.load()) pthread_detach(os->handle);
    delete os;
    os = nullptr;
}

// The portable side asks only while the target runs; until the thread is waited for,
// its end flag says more than the handle could.
bool thread_impl::query_active(bool& active, unsigned&) const
{
    active = os != nullptr && !os->joined.load();
    return true;
}

bool thread_impl::set_priority(std::uint32_t tid, e_thread_priority priority, unsigned& error)
{
    return set_nice(tid, priority, error);
}

bool thread_impl::set_current_priority(e_thread_priority priority, unsigned& error)
{
    return set_nice(current_tid(), priority, error);
}

void thread_impl::sleep(std::uint32_t milliseconds)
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

void thread_impl::yield() { sched_yield(); }

namespace {

// Asking the kernel costs a system call, and every log line asks. A thread's id never changes,
// except for the one thread that goes on in a forked child, which forgets it there.
thread_local std::uint32_t cached_tid = 0;

void forget_tid_in_child() { cached_tid = 0; }

}  // namespace

std::uint32_t thread_impl::current_tid()
{
    if (cached_tid == 0) {
        static const bool forgets_on_fork = pthread_atfork(nullptr, nullptr, &forget_tid_in_child) == 0;
        (void)forgets_on_fork;
        cached_tid = static_cast<std::uint32_t>(syscall(SYS_gettid));
    }
    return cached_tid;
}

unsigned thread_impl::self_wait_error() { return EDEADLK; }
