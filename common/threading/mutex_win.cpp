#include "common/threading/mutex_impl.h"

#include <windows.h>

struct mutex_impl::os_lock {
    CRITICAL_SECTION section;
};

mutex_impl::mutex_impl() : os(new os_lock) { InitializeCriticalSection(&os->section); }

mutex_impl::~mutex_impl()
{
    DeleteCriticalSection(&os->section);
    delete os;
}

void mutex_impl::lock() { EnterCriticalSection(&os->section); }

bool mutex_impl::try_lock() { return TryEnterCriticalSection(&os->section) != 0; }

void mutex_impl::unlock() { LeaveCriticalSection(&os->section); }
