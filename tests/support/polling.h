#pragma once

#include <chrono>
#include <functional>

// Polls a condition every millisecond until it holds or the time is up; true when it
// held. Timing tests wait with generous limits through this instead of fixed sleeps.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

// Counts the threads that have ended after calling note_thread_end_on_exit, through a
// thread-local destructor; it runs as the thread exits, a moment after its target
// returned, so wait for the count rather than read it once.
void note_thread_end_on_exit();
int ended_thread_count();
