#include "common/threading/mutex.h"

#include <pthread.h>

class mutex_impl {
public:
    mutex_impl()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&handle, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    virtual ~mutex_impl() { pthread_mutex_destroy(&handle); }

    pthread_mutex_t handle;
};

mutex::mutex() : impl(new mutex_impl) {}

mutex::~mutex() { delete impl; }

void mutex::lock() { pthread_mutex_lock(&impl->handle); }

bool mutex::try_lock() { return pthread_mutex_trylock(&impl->handle) == 0; }

void mutex::unlock() { pthread_mutex_unlock(&impl->handle); }
