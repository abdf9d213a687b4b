#include "common/threading/mutex_impl.h"

#include <pthread.h>

struct mutex_impl::os_lock {
    pthread_mutex_t handle;
};

mutex_impl::mutex_impl() : os(new os_lock)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&os->handle, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

mutex_impl::~mutex_impl()
{
    pthread_mutex_destroy(&os->handle);
    delete os;
}

void mutex_impl::lock() { pthread_mutex_lock(&os->handle); }

bool mutex_impl::try_lock() { return pthread_mutex_trylock(&os->handle) == 0; }

void mutex_impl::unlock() { pthread_mutex_unlock(&os->handle); }
