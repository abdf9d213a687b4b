#pragma once

#include "common/common_api.h"

// A target for thread::start: thread_run runs on the new thread.
class VARNEL_COMMON_API i_runnable {
public:
    i_runnable();
    i_runnable(const i_runnable&);
    i_runnable& operator=(const i_runnable&);
    virtual ~i_runnable();

    virtual void thread_run() = 0;
};
