#include "common/threading/mutex.h"

#include <windows.h>

// The critical section lives inside the impl, so a mutex costs one allocation. mutex has no
// behaviour of its own beyond the lock, so the whole class is here.
class mutex_impl {
public:
    mutex_impl() { InitializeCriticalSection(&section); }
    virtual ~mutex_impl() { DeleteCriticalSection(&section); }

    mutex_impl(const mutex_impl&) = delete;
    mutex_impl& operator=(const mutex_impl&) = delete;

    CRITICAL_SECTION section;
};

mutex::mutex() : impl(new mutex_impl) {}

mutex::~mutex() { delete impl; }

void mutex::lock() { EnterCriticalSection(&impl->section); }

bool mutex::try_lock() { return TryEnterCriticalSection(&impl->section) != 0; }

void mutex::unlock() { LeaveCriticalSection(&impl->section); }
