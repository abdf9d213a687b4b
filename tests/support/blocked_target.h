#pragma once

#include <atomic>
#include <cstdint>

#include "common/threading/thread.h"
#include "tests/support/wait_until.h"

// A thread target that records its id and run count, then waits at a gate
// until the test opens it, so the test can look at a thread while it runs.
struct blocked_target {
    test_gate release;
    test_gate done;
    std::atomic<int> runs{0};
    std::atomic<std::uint32_t> tid{0};

    static void run(void* arg)
    {
        blocked_target* self = static_cast<blocked_target*>(arg);
        self->tid = thread::current_get_tid();
        ++self->runs;
        self->release.pass();
        self->done.open();
    }
};
