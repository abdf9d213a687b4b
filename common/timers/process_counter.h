#pragma once

class performance_counter;

// The process-wide counter behind tick_counter: created and reset by the library's
// start-up before anything else can read it, never deleted. Not exported.
extern performance_counter* g_process_counter;
