#pragma once

#include "common/common_api.h"

class mutex;

// Holds a mutex for the lifetime of a block, also when the block is left by an exception.
class VARNEL_COMMON_API scoped_lock {
public:
    explicit scoped_lock(mutex& m);
    virtual ~scoped_lock();

    scoped_lock(const scoped_lock&) = delete;
    scoped_lock& operator=(const scoped_lock&) = delete;

private:
    mutex* held_mutex;
};
