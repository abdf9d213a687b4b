#pragma once

#include <cstdint>
#include <mutex>

#include "common/threading/thread.h"

struct thread_shared;

// The companion of thread: what the object keeps of the thread it started last, and
// the operating-system calls behind it, defined in thread_<platform>.cpp. Each call
// reports its failure as false plus the platform's error number. Internal to the
// common library.
class thread_impl {
public:
    thread_impl();
    virtual ~thread_impl();  // let_go of a handle still held

    thread_impl(const thread_impl&) = delete;
    thread_impl& operator=(const thread_impl&) = delete;

    // Starts entry(arg) on a new thread and holds its handle; tid is the id the system
    // reports for it, or 0 where only the new thread can learn it. Never waits for the thread.
    bool create(void (*entry)(void*), void* arg, std::uint32_t& tid, unsigned& error);
    bool has_handle() const;
    // Waits until the operating-system thread has ended, not only its target; the
    // handle stays held until let_go.
    bool wait_for_end(unsigned& error);
    // Frees the handle: a thread never waited for goes on alone and frees itself.
    void let_go();
    // Whether the operating-system thread has not yet ended, in active; false when the
    // system cannot tell.
    bool query_active(bool& active, unsigned& error) const;
    // tid is the thread's own id, for platforms that set priorities by id.
    bool set_priority(std::uint32_t tid, e_thread_priority priority, unsigned& error);

    static bool set_current_priority(e_thread_priority priority, unsigned& error);
    static void sleep(std::uint32_t milliseconds);
    static void yield();
    static std::uint32_t current_tid();
    // The error a wait for the calling thread's own end reports.
    static unsigned self_wait_error();

    // Kept by the portable side.
    std::mutex join_lock;  // one waiter at a time, and never beside a restart
    thread_shared* shared = nullptr;  // the thread last started; null before and when creation failed
    std::uint32_t tid = 0;
    i_runnable* runnable = nullptr;
    void (*proc)(void*) = nullptr;
    void* proc_arg = nullptr;

private:
    struct os_thread;  // a pthread_t or a thread handle
    os_thread* os;
};
