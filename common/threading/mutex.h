#pragma once

#include "common/common_api.h"

class mutex_impl;

// Re-entrant, process-local lock. The thread that locks is the one that unlocks;
// every lock (and every successful try_lock) needs its own unlock.
class VARNEL_COMMON_API mutex {
public:
    mutex();
    virtual ~mutex();

    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;

    void lock();
    bool try_lock();  // never waits; true also when this thread already owns it
    void unlock();

private:
    mutex_impl* impl;
};
