#include "tests/support/early_waits.h"

#include "tests/support/early_waits_state.h"

namespace {
thread_local early_wait_state state;
}

early_wait_state& early_wait_state::of_this_thread() { return state; }

// Where the wait cannot be taken over, it runs its full time and the tests that expect
// early waits find none used.
void end_next_waits_early(int count, e_early_wait how)
{
    static const bool taken = take_over_timed_waits();
    if (!taken) return;
    state.left = count;
    state.how = how;
}

int early_waits_left() { return state.left; }
