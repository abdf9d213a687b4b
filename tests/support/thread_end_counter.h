#pragma once

// Counts the threads that have ended after calling note_thread_end_on_exit, through a
// thread-local destructor; it runs as the thread exits, a moment after its target
// returned, so wait for the count rather than read it once.
void note_thread_end_on_exit();
int ended_thread_count();
