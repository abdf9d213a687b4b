#pragma once

// The operating-system lock behind mutex, defined in mutex_<platform>.cpp: re-entrant,
// process-local, owned by the thread that locks it. Internal to the common library.
class mutex_impl {
public:
    mutex_impl();
    virtual ~mutex_impl();

    mutex_impl(const mutex_impl&) = delete;
    mutex_impl& operator=(const mutex_impl&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    struct os_lock;  // a recursive pthread mutex or a critical section
    os_lock* os;
};
