#pragma once

// Makes the creation of the next events fail with the given error number, until set
// back to 0, by failing the clock choice of their condition variable. Linking this in
// takes that call over for the whole test program; with 0 it passes straight through.
void fail_event_creation(int error);

// This platform's codes: one that creation may fail with, and the one every later call
// on the event that failed creation left behind reports.
int creation_error();
int broken_event_error();
