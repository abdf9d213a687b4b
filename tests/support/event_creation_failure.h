#pragma once

// Makes the creation of the next events fail with the given error number, until set
// back to 0, by failing the clock choice of their condition variable. Linking this in
// takes that call over for the whole test program; with 0 it passes straight through.
void fail_event_creation(int error);
