#include "common/threading/thread.h"

#include <condition_variable>
#include <mutex>

#include "common/log/log_guard.h"
#include "common/threading/i_runnable.h"
#include "common/threading/thread_impl.h"

// What one started thread and the object that started it share. It is freed by
// whichever of the two lets go last, so the object may die before the thread and
// vice versa.
struct thread_shared {
    thread_shared(i_runnable* runnable, void (*proc)(void*), void* proc_arg)
        : runnable(runnable), proc(proc), proc_arg(proc_arg)
    {
    }

    void release()
    {
        bool last = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            last = --references == 0;
        }
        if (last) delete this;
    }

    // The target, copied at start, so the entry never reads the thread object.
    i_runnable* const runnable;
    void (*const proc)(void*);
    void* const proc_arg;

    // Where creation does not report the id, only the new thread knows it.
    std::uint32_t wait_for_tid()
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return tid != 0; });
        return tid;
    }

    std::mutex lock;
    std::condition_variable changed;
    int references = 2;
    std::uint32_t tid = 0;  // as creation reported it, else as the new thread publishes it
    bool recorded = false;  // start has stored the thread in its object and touches it no more
    bool finished = false;  // the target has returned
};

namespace {

void thread_entry(void* parameter)
{
    thread_shared* shared = static_cast<thread_shared*>(parameter);
    const std::uint32_t tid = thread::current_get_tid();
    {
        std::unique_lock<std::mutex> guard(shared->lock);
        shared->tid = tid;
        shared->changed.notify_all();
        // The target may use or delete the thread object, so it waits until start is done with it.
        shared->changed.wait(guard, [shared] { return shared->recorded; });
    }

    if (shared->runnable != nullptr)
        shared->runnable->thread_run();
    else if (shared->proc != nullptr)
        shared->proc(shared->proc_arg);

    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->finished = true;
    }
    shared->release();
}

}  // namespace

thread::thread() : impl(new thread_impl) {}

thread::~thread()
{
    // A thread never joined goes on alone; its handle is let go with the object.
    impl->let_go();
    if (impl->shared != nullptr) impl->shared->release();
    delete impl;
}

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
    std::unique_lock<std::mutex> join_guard(impl->join_lock);
    if (impl->has_handle()) {
        // The last thread has run its target; it is waited for so that no thread of
        // this object outlives it unseen.
        unsigned ignored = 0;
        impl->wait_for_end(ignored);
        impl->let_go();
    }
    if (impl->shared != nullptr) {
        impl->shared->release();
        impl->shared = nullptr;
    }
    impl->tid = 0;

    thread_shared* shared = new thread_shared(impl->runnable, impl->proc, impl->proc_arg);
    std::uint32_t reported_tid = 0;
    unsigned error = 0;
    if (!impl->create(&thread_entry, shared, reported_tid, error)) {
        delete shared;
        if (i_log* log = general_log()) log->error("thread.create_thread -- CreateThread() failed. error = %u.", error);
        return;
    }

    // Nothing here waits for the new thread: started under a loader lock (a DllMain, a
    // library's start-up code) it cannot begin before the caller returns. Where creation
    // gives no id, get_tid waits for the one the thread publishes. Once recorded is set,
    // this object may already be gone: nothing after it may touch impl, its lock included.
    impl->tid = reported_tid;
    impl->shared = shared;
    join_guard.unlock();
    std::lock_guard<std::mutex> guard(shared->lock);
    if (reported_tid != 0) shared->tid = reported_tid;
    shared->recorded = true;
    shared->changed.notify_all();
}

void thread::join()
{
    if (impl->shared == nullptr) return;
    if (get_tid() == current_get_tid()) {
        // Waiting for our own end would never return.
        if (i_log* log = general_log())
            log->error("thread.join -- WaitForSingleObject() failed. error = %u.", thread_impl::self_wait_error());
        return;
    }
    std::lock_guard<std::mutex> guard(impl->join_lock);
    if (!impl->has_handle()) return;
    unsigned error = 0;
    if (!impl->wait_for_end(error)) {
        if (i_log* log = general_log()) log->error("thread.join -- WaitForSingleObject() failed. error = %u.", error);
    }
}

bool thread::is_running()
{
    thread_shared* shared = impl->shared;
    if (shared == nullptr) return false;
    bool running = false;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        running = !shared->finished;
    }
    if (!running) return false;
    bool active = false;
    unsigned error = 0;
    if (!impl->query_active(active, error)) {
        if (i_log* log = general_log())
            log->error("thread.is_running -- GetExitCodeThread() failed. error = %u.", error);
        return false;
    }
    return active;
}

std::uint32_t thread::get_tid() const
{
    if (impl->tid != 0 || impl->shared == nullptr) return impl->tid;
    return impl->shared->wait_for_tid();
}

void thread::set_thread_priority(e_thread_priority priority)
{
    thread_shared* shared = impl->shared;
    if (shared == nullptr) return;
    // Holding the lock keeps the thread from passing its end, so its id cannot have
    // been handed to another thread meanwhile.
    std::unique_lock<std::mutex> guard(shared->lock);
    if (shared->finished) return;
    shared->changed.wait(guard, [shared] { return shared->tid != 0; });
    unsigned error = 0;
    if (!impl->set_priority(shared->tid, priority, error)) {
        if (i_log* log = general_log())
            log->error("thread.set_thread_priority -- SetThreadPriority() failed. error = %u.", error);
    }
}

void thread::set_current_thread_priority(e_thread_priority priority)
{
    unsigned error = 0;
    if (!thread_impl::set_current_priority(priority, error)) {
        if (i_log* log = general_log())
            log->error("thread.set_current_thread_priority -- SetThreadPriority() failed. error = %u.", error);
    }
}

void thread::sleep(std::uint32_t milliseconds) { thread_impl::sleep(milliseconds); }

void thread::yield() { thread_impl::yield(); }

std::uint32_t thread::current_get_tid() { return thread_impl::current_tid(); }
