/*
 * Forwards locking to a heap-allocated implementation that lives as long as the mutex.
 */
#include "common/threading/mutex.h"

#include "common/threading/mutex_impl.h"

mutex::mutex() : impl(new mutex_impl) {}

mutex::~mutex() { delete impl; }

void mutex::lock() { impl->lock(); }

bool mutex::try_lock() { return impl->try_lock(); }

void mutex::unlock() { impl->unlock(); }
