/*
 * Runs the thread calls on Win32: a heap block carries the target to the new thread, and a heap
 * record keeps the thread's handle from creation until let_go closes it. Waiting, the activity
 * query and set_priority go through that handle, so a null record means no thread is held.
 */
#include "common/threading/thread_impl.h"

#include <windows.h>

struct thread_impl::os_thread {
    HANDLE handle;
};

namespace {

int level_of(e_thread_priority priority)
{
    switch (priority) {
    case priority_lowest: return THREAD_PRIORITY_LOWEST;
    case priority_below_normal: return THREAD_PRIORITY_BELOW_NORMAL;
    case priority_normal: return THREAD_PRIORITY_NORMAL;
    case priority_above_normal: return THREAD_PRIORITY_ABOVE_NORMAL;
    case priority_highest: return THREAD_PRIORITY_HIGHEST;
    case priority_time_critical: return THREAD_PRIORITY_TIME_CRITICAL;
    }
    // Reached by a value outside the list, such as 9, which the enum's fixed type allows.
    return THREAD_PRIORITY_NORMAL;
}

bool set_level(HANDLE handle, e_thread_priority priority, unsigned& error)
{
    if (SetThreadPriority(handle, level_of(priority))) return true;
    error = GetLastError();
    return false;
}

struct start_block {
    void (*entry)(void*);
    void* arg;
};

DWORD WINAPI windows_entry(LPVOID parameter)
{
    // Copied and freed before the call, so the block does not live as long as the target runs.
    const start_block block = *static_cast<start_block*>(parameter);
    delete static_cast<start_block*>(parameter);
    block.entry(block.arg);
    return 0;
}

}  // namespace

thread_impl::thread_impl() : os(nullptr) {}

thread_impl::~thread_impl() { let_go(); }

bool thread_impl::create(void (*entry)(void*), void* arg, std::uint32_t& tid, unsigned& error)
{
    start_block* block = new start_block{entry, arg};
    DWORD id = 0;
    const HANDLE handle = CreateThread(nullptr, 0, windows_entry, block, 0, &id);
    if (handle == nullptr) {
        // Read before the delete, which could change the thread's last error.
        error = GetLastError();
        delete block;
        return false;
    }
    // Overwrites os without closing an earlier handle, so let_go must come first.
    os = new os_thread{handle};
    tid = id;
    return true;
}

bool thread_impl::has_handle() const { return os != nullptr; }

bool thread_impl::wait_for_end(unsigned& error)
{
    if (os == nullptr) return true;
    // An ended thread's handle stays signalled, so a repeated wait returns at once.
    if (WaitForSingleObject(os->handle, INFINITE) == WAIT_OBJECT_0) return true;
    error = GetLastError();
    return false;
}

void thread_impl::let_go()
{
    if (os == nullptr) return;
    CloseHandle(os->handle);
    delete os;
    os = nullptr;
}

bool thread_impl::query_active(bool& active, unsigned& error) const
{
    DWORD code = 0;
    active = false;
    if (os == nullptr) return true;
    if (!GetExitCodeThread(os->handle, &code)) {
        error = GetLastError();
        return false;
    }
    // windows_entry returns 0, so a normally ended thread is not mistaken for STILL_ACTIVE (259).
    active = code == STILL_ACTIVE;
    return true;
}

bool thread_impl::set_priority(std::uint32_t, e_thread_priority priority, unsigned& error)
{
    if (os == nullptr) {
        error = ERROR_INVALID_HANDLE;
        return false;
    }
    return set_level(os->handle, priority, error);
}

bool thread_impl::set_current_priority(e_thread_priority priority, unsigned& error)
{
    // GetCurrentThread gives a pseudo handle that needs no closing.
    return set_level(GetCurrentThread(), priority, error);
}

void thread_impl::sleep(std::uint32_t milliseconds) { Sleep(milliseconds); }

void thread_impl::yield() { Sleep(0); }

std::uint32_t thread_impl::current_tid() { return GetCurrentThreadId(); }

unsigned thread_impl::self_wait_error() { return ERROR_POSSIBLE_DEADLOCK; }
