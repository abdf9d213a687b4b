#pragma once

// Makes the calling thread's next timed waits on an event of the common library end
// before their time, as the system may end them: half way through (a wake a clock tick
// early, or a spurious one) or at once without any time passing. The wait still reports
// a set event. Linking this in takes the system's wait over for the whole test program;
// a thread with no early waits left waits as the system does.
enum class e_early_wait { half_way, at_once };

void end_next_waits_early(int count, e_early_wait how);
// What the calling thread has left of them.
int early_waits_left();
