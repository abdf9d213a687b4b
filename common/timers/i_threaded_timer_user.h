#pragma once

#include "common/common_api.h"

class threaded_timer;

// What a threaded_timer calls back on every tick, on the timer's own thread.
class VARNEL_COMMON_API i_threaded_timer_user {
public:
    i_threaded_timer_user();
    i_threaded_timer_user(const i_threaded_timer_user&);
    i_threaded_timer_user& operator=(const i_threaded_timer_user&);
    virtual ~i_threaded_timer_user();

    virtual void threaded_timer_proc(threaded_timer* timer) = 0;
};
