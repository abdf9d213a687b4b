/*
 * Locks on construction and unlocks on destruction; the mutex must outlive the guard.
 */
#include "common/threading/scoped_lock.h"

#include "common/threading/mutex.h"

scoped_lock::scoped_lock(mutex& m) : held_mutex(&m) { held_mutex->lock(); }

scoped_lock::~scoped_lock() { held_mutex->unlock(); }
