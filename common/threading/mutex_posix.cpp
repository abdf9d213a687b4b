#include "common/threading/mutex.h"

#include <pthread.h>

// The system's lock lives inside the impl, so a mutex costs one allocation. mutex has no
// behaviour of its own beyond the lock, so the whole class is here.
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

    mutex_impl(const mutex_impl&) = delete;
    mutex_impl& operator=(const mutex_impl&) = delete;

    pthread_mutex_t handle;
};

mutex::mutex() : impl(new mutex_impl) {}

mutex::~mutex() { delete impl; }

void mutex::lock() { pthread_mutex_lock(&impl->handle); }

bool mutex::try_lock() { return pthread_mutex_trylock(&impl->handle) == 0; }

void mutex::unlock() { pthread_mutex_unlock(&impl->handle); }
