#pragma once

#include "tests/support/early_waits.h"

// What the platform's take-over of the wait reads: the calling thread's early waits.
struct early_wait_state {
    int left = 0;
    e_early_wait how = e_early_wait::at_once;

    static early_wait_state& of_this_thread();
};

// Routes the common library's timed waits through the platform's replacement; called
// before the first early wait is armed. False where that cannot be done.
bool take_over_timed_waits();
