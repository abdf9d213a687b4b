/*
 * Arms a thread-local marker in the calling thread; its destructor adds one to an atomic that all
 * threads share.
 */
#include "tests/support/thread_end_counter.h"

#include <atomic>

namespace {

std::atomic<int> ended_threads{0};

struct thread_end_marker {
    bool armed = false;
    ~thread_end_marker()
    {
        if (armed) ++ended_threads;
    }
};

thread_local thread_end_marker marker;

}  // namespace

void note_thread_end_on_exit() { marker.armed = true; }

int ended_thread_count() { return ended_threads.load(); }
